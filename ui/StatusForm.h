// TfrmStatus: the status text with its one-step history. It sits in a hidden
// panel of the main window, which mirrors the text into its status line.
#pragma once

#include "StatusInfo.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmStatus;
}

class TfrmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);
    ~TfrmStatus() override;

    QString StatusInfo() const { return FInfo.StatusInfo; }
    QString BackInfo() const { return FInfo.BackInfo; }
    void SetStatusInfo(const QString& aInfo);
    void SetBackInfo();
    // Both texts through translate, as a language switch needs; no change signal
    // when they stay.
    void Retranslate(const std::function<QString(const QString&)>& translate);

signals:
    void StatusInfoChange(QObject* sender);

private:
    void ShowInfo();

    std::unique_ptr<Ui::TfrmStatus> ui;
    TStatusInfo FInfo;
};
