// TClampingSpinBox: a number box that takes a typed value outside its range
// as the nearest limit and shows it, instead of refusing the last digit (which
// turned 20 into 2 where 10 was meant).
#pragma once

#include <QSpinBox>

class TClampingSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};
