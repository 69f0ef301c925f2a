#include "OptionsDialog.h"

#include "KTEngineCore.h"
#include "KTForm.h"
#include "KTMultiLang.h"
#include "KTSettings.h"
#include "ui_OptionsDialog.h"

TfrmSettings::TfrmSettings(TDownloadSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSettings>()), FSession(session),
      KTMultiLang(new TKTMultiLang(this))
{
    ui->setupUi(this);
    KTMultiLang->setObjectName(QStringLiteral("KTMultiLang"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnClearShowAgainFlag, &QPushButton::clicked, this,
            &TfrmSettings::btnClearShowAgainFlagClick);

    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    auto* form = new TKTForm(this);
    form->Loaded();
    LoadOptions();
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::LoadOptions()
{
    const TOptionsValues v = ::LoadOptions(FSession);
    ui->cbAutoRun->setChecked(v.AutoRun);
    ui->cbAutoUpdate->setChecked(v.AutoUpdate);
    ui->cbRestart->setChecked(v.Restart);
    ui->cbShowAddTask->setChecked(v.ShowAddTask);
    ui->edtMaxTasks->setValue(v.MaxTasks);
}

void TfrmSettings::SaveOptions()
{
    TOptionsValues v;
    v.AutoRun = ui->cbAutoRun->isChecked();
    v.AutoUpdate = ui->cbAutoUpdate->isChecked();
    v.Restart = ui->cbRestart->isChecked();
    v.ShowAddTask = ui->cbShowAddTask->isChecked();
    v.MaxTasks = ui->edtMaxTasks->value();
    ::SaveOptions(v, FSession);
}

void TfrmSettings::btnOkClick()
{
    SaveOptions();
    accept();
}

void TfrmSettings::btnClearShowAgainFlagClick()
{
    GetSettings()->ClearShowAgainFlag();
}
