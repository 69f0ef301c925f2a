#include "ExtractorPanel.h"

#include "ExtractorProcess.h"
#include "ExtractorStatusModel.h"
#include "KTForm.h"
#include "ui_ExtractorPanel.h"

TfrmExtractorPanel::TfrmExtractorPanel(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmExtractorPanel>()),
      FModel(std::make_unique<TExtractorStatusModel>())
{
    ui->setupUi(this);
    AttachFormTranslator(this);
    ui->pbProgress->setVisible(false);
    ui->lblMessage->setVisible(false);
    ui->cbWeeklyCheck->setChecked(TExtractorStatusModel::WeeklyCheckOn());
    connect(FModel.get(), &TExtractorStatusModel::Changed, this, &TfrmExtractorPanel::Show);
    connect(FModel.get(), &TExtractorStatusModel::Progress, this, &TfrmExtractorPanel::ShowProgress);
    connect(FModel.get(), &TExtractorStatusModel::Finished, this, &TfrmExtractorPanel::ShowFinished);
    connect(ui->btnUpdate, &QPushButton::clicked, this, [this] {
        FModel->GetCurrent();
        Show();
    });
    connect(ui->btnGetRuntime, &QPushButton::clicked, this, [this] {
        FModel->GetRuntime();
        Show();
    });
    Show();
    FModel->Refresh();
}

TfrmExtractorPanel::~TfrmExtractorPanel() = default;

bool TfrmExtractorPanel::WeeklyCheck() const
{
    return ui->cbWeeklyCheck->isChecked();
}

void TfrmExtractorPanel::SaveWeeklyCheck() const
{
    TExtractorStatusModel::SetWeeklyCheck(WeeklyCheck());
}

void TfrmExtractorPanel::Show()
{
    const bool checked = FModel->Checked();
    ui->lblPath->setText(checked ? FModel->PathText() : QString());
    ui->lblVersion->setText(checked ? FModel->VersionText() : QString());
    ui->lblState->setText(FModel->StateText());
    ui->lblRuntime->setText(checked ? FModel->RuntimeText() : QString());
    // The state that needs doing something stands out.
    QFont font = ui->lblState->font();
    font.setBold(FModel->NeedsAttention() || FModel->OffersRuntime());
    ui->lblState->setFont(font);
    ui->btnUpdate->setText(FModel->ButtonText());
    ui->btnUpdate->setEnabled(checked && !FModel->Busy());
    ui->btnGetRuntime->setVisible(FModel->OffersRuntime());
    ui->btnGetRuntime->setEnabled(!FModel->Busy());
    ui->pbProgress->setVisible(FModel->Busy());
    // What the last run warned of (no JavaScript runtime, formats withheld, a sign-in).
    const QStringList warnings = TExtractorProcess::LastNotableWarnings();
    ui->lblWarnings->setText(warnings.join(QLatin1Char('\n')));
    ui->lblWarnings->setVisible(!warnings.isEmpty());
}

void TfrmExtractorPanel::ShowProgress(const QString& step, int percent)
{
    ui->pbProgress->setVisible(true);
    if (percent < 0) {
        ui->pbProgress->setRange(0, 0);
    } else {
        ui->pbProgress->setRange(0, 100);
        ui->pbProgress->setValue(percent);
    }
    ui->pbProgress->setFormat(step + QStringLiteral("  %p%"));
    ui->lblMessage->setVisible(true);
    ui->lblMessage->setText(step);
}

void TfrmExtractorPanel::ShowFinished(bool ok, const QString& message)
{
    ui->pbProgress->setRange(0, 100);
    ui->pbProgress->setValue(ok ? 100 : 0);
    ui->lblMessage->setVisible(true);
    ui->lblMessage->setText(message);
    Show();
}
