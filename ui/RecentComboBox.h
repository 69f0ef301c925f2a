// TRecentComboBox: an editable box of recently used texts that says when its
// list is about to drop down, so that the owner can offer "- Clear -" there.
#pragma once

#include <QComboBox>

class TRecentComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        emit DropDown();
        QComboBox::showPopup();
    }

signals:
    void DropDown();
};
