/*
 * Each change of the status text goes into FInfo first and then through ShowInfo, which sets the
 * label before it emits StatusInfoChange, so a listener already finds the new text.
 */
#include "StatusForm.h"

#include "KTForm.h"

#include "ui_StatusForm.h"

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmStatus>())
{
    ui->setupUi(this);
    AttachFormTranslator(this);
}

TfrmStatus::~TfrmStatus() = default;

void TfrmStatus::SetStatusInfo(const QString& aInfo)
{
    FInfo.SetStatusInfo(aInfo);
    ShowInfo();
}

void TfrmStatus::SetBackInfo()
{
    FInfo.SetBackInfo();
    ShowInfo();
}

void TfrmStatus::ShowInfo()
{
    ui->lblStatus->setText(FInfo.StatusInfo);
    emit StatusInfoChange(this);
}

void TfrmStatus::Retranslate(const std::function<QString(const QString&)>& translate)
{
    const QString status = translate(FInfo.StatusInfo);
    // Stored ahead of the early return: a changed back text is kept even when the shown one stays.
    FInfo.BackInfo = translate(FInfo.BackInfo);
    if (status == FInfo.StatusInfo)
        return;
    FInfo.StatusInfo = status;
    ShowInfo();
}
