#include "OptionsDialog.h"

#include "DownloadArchive.h"
#include "ExtractorProcess.h"
#include "FileNamePattern.h"
#include "KTEngineCore.h"
#include "KTForm.h"
#include "KTMultiLang.h"
#include "KTSettings.h"
#include "SiteOptions.h"
#include "ui_OptionsDialog.h"

#include <QBoxLayout>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QStandardItemModel>

namespace {

// The "Loudness" box lists Tag only, Level the audio, Off.
constexpr TLoudnessMode KLoudnessChoices[] = {TLoudnessMode::Tag, TLoudnessMode::Level, TLoudnessMode::Off};

int LoudnessIndex(TLoudnessMode mode)
{
    for (int i = 0; i < 3; ++i)
        if (KLoudnessChoices[i] == mode)
            return i;
    return 0;
}

TLoudnessMode LoudnessFromIndex(int index)
{
    return index >= 0 && index < 3 ? KLoudnessChoices[index] : TLoudnessMode::Tag;
}

} // namespace

TfrmSettings::TfrmSettings(TDownloadSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSettings>()), FSession(session),
      KTMultiLang(new TKTMultiLang(this))
{
    ui->setupUi(this);
    KTMultiLang->setObjectName(QStringLiteral("KTMultiLang"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The layout sizes the dialog to its captions, in any language and skin.
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnClearShowAgainFlag, &QPushButton::clicked, this,
            &TfrmSettings::btnClearShowAgainFlagClick);
    connect(ui->btnArchiveFile, &QPushButton::clicked, this, &TfrmSettings::btnArchiveFileClick);
    // Dependent entries are greyed while the entry they refine is off.
    connect(ui->cbCoverArt, &QCheckBox::toggled, ui->cbCoverSquare, &QWidget::setEnabled);
    connect(ui->cbArchive, &QCheckBox::toggled, ui->edtArchiveFile, &QWidget::setEnabled);
    connect(ui->cbArchive, &QCheckBox::toggled, ui->btnArchiveFile, &QWidget::setEnabled);
    ui->edtArchiveFile->setPlaceholderText(QDir::toNativeSeparators(TDownloadArchive::DefaultFileName()));
    ui->edtFileNamePattern->setPlaceholderText(FileNamePattern::Default());
    ui->edtFileNamePattern->setToolTip(FileNamePattern::FieldNames().join(QLatin1Char(' ')));
    connect(ui->edtFileNamePattern, &QLineEdit::textChanged, this, &TfrmSettings::edtFileNamePatternChange);

    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    auto* form = new TKTForm(this);
    form->Loaded();
    LoadOptions();
    LoadSiteOptions();
    ShowExtractor();
}

// The extractor's path and version, asked in the background: the dialog
// opens at once.
void TfrmSettings::ShowExtractor()
{
    auto* label = new QLabel(ui->grpExtractor);
    label->setObjectName(QStringLiteral("lblExtractor"));
    label->setWordWrap(true);
    ui->grpExtractor->layout()->addWidget(label);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(TExtractorProcess::ConfiguredProgram());
    auto* version = new TExtractorVersion(this);
    connect(version, &TExtractorVersion::Finished, this, [label, version] {
        TKTEngineCore* engine = GetEngine();
        const QString program = TExtractorProcess::ConfiguredProgram();
        QString text;
        if (!version->Version().isEmpty()) {
            text = engine ? engine->GetAppString(QStringLiteral("Text.ExtractorFound")) : QString();
            if (text.isEmpty())
                text = QStringLiteral("Extractor: {1} {2}");
            text.replace(QLatin1String("{1}"), version->Path().isEmpty() ? program : version->Path())
                .replace(QLatin1String("{2}"), version->Version());
        } else {
            text = engine ? engine->GetAppString(QStringLiteral("Text.ExtractorMissing")) : QString();
            if (text.isEmpty())
                text = QStringLiteral("Extractor: {1} not found (apt install yt-dlp)");
            text.replace(QLatin1String("{1}"), program);
        }
        // What the last run warned of (no JavaScript runtime, formats withheld...).
        for (const QString& note : TExtractorProcess::LastNotableWarnings())
            text += QLatin1Char('\n') + note;
        label->setText(text);
        label->setToolTip(version->Reason());
    });
    version->Start();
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
    ui->cbResumeDownloads->setChecked(v.ResumeDownloads);
    ui->cbNotifications->setChecked(v.Notifications);
    ui->cbCoverArt->setChecked(v.CoverArt);
    ui->cbCoverSquare->setChecked(v.CoverSquare);
    ui->cbCoverSquare->setEnabled(v.CoverArt);
    ui->cbArchive->setChecked(v.ArchiveEnabled);
    ui->edtArchiveFile->setText(QDir::toNativeSeparators(v.ArchiveFile));
    ui->edtArchiveFile->setEnabled(v.ArchiveEnabled);
    ui->btnArchiveFile->setEnabled(v.ArchiveEnabled);
    ui->cbxLoudness->setCurrentIndex(LoudnessIndex(v.Loudness));
    ui->edtFileNamePattern->setText(v.FileNamePattern.isEmpty() ? FileNamePattern::Default()
                                                                : v.FileNamePattern);
    edtFileNamePatternChange();
    ui->cbWholeTitles->setChecked(v.WholeTitles);
    ui->cbBatchPlaylist->setChecked(v.BatchPlaylist);
}

void TfrmSettings::LoadSiteOptions()
{
    const TSiteOptions options = ::LoadSiteOptions();
    // The configured site is named by its address; without one it cannot be chosen.
    const QString configured = ConfiguredSiteName();
    if (configured.isEmpty()) {
        if (auto* model = qobject_cast<QStandardItemModel*>(ui->cbxSite->model()))
            model->item(1)->setEnabled(false);
    } else {
        ui->cbxSite->setItemText(1, ui->cbxSite->itemText(1) + QLatin1String(" (") + configured +
                                        QLatin1Char(')'));
    }
    ui->cbxSite->setCurrentIndex(options.Site == TSiteChoice::Configured && !configured.isEmpty() ? 1 : 0);
    ui->cbxSearchKind->setCurrentIndex(options.Kind == TSearchKind::Videos ? 1 : 0);

    QStringList browsers = BrowsersWithProfiles(QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"));
    // A stored choice stays offered, also a profile or a browser not found now.
    if (!options.CookiesFromBrowser.isEmpty() && !browsers.contains(options.CookiesFromBrowser))
        browsers.append(options.CookiesFromBrowser);
    for (const QString& browser : std::as_const(browsers))
        ui->cbxCookies->addItem(browser, browser);
    const int chosen = ui->cbxCookies->findData(options.CookiesFromBrowser);
    ui->cbxCookies->setCurrentIndex(options.CookiesFromBrowser.isEmpty() || chosen < 0 ? 0 : chosen);
}

void TfrmSettings::SaveSiteOptions()
{
    TSiteOptions options;
    options.Site = ui->cbxSite->currentIndex() == 1 ? TSiteChoice::Configured : TSiteChoice::Extractor;
    options.Kind = ui->cbxSearchKind->currentIndex() == 1 ? TSearchKind::Videos : TSearchKind::Songs;
    options.CookiesFromBrowser =
        ui->cbxCookies->currentIndex() > 0 ? ui->cbxCookies->currentData().toString() : QString();
    ::SaveSiteOptions(options);
}

void TfrmSettings::edtFileNamePatternChange()
{
    const QString pattern = ui->edtFileNamePattern->text();
    ui->lblFileNamePreview->setText(
        FileNamePattern::Preview(pattern, QDate::currentDate().toString(Qt::ISODate)));
    ui->btnOk->setEnabled(FileNamePattern::Problem(pattern).isEmpty());
}

void TfrmSettings::SaveOptions()
{
    TOptionsValues v;
    v.AutoRun = ui->cbAutoRun->isChecked();
    v.AutoUpdate = ui->cbAutoUpdate->isChecked();
    v.Restart = ui->cbRestart->isChecked();
    v.ShowAddTask = ui->cbShowAddTask->isChecked();
    // A number still being typed counts as it will be shown.
    ui->edtMaxTasks->interpretText();
    v.MaxTasks = ui->edtMaxTasks->value();
    v.ResumeDownloads = ui->cbResumeDownloads->isChecked();
    v.Notifications = ui->cbNotifications->isChecked();
    v.CoverArt = ui->cbCoverArt->isChecked();
    v.CoverSquare = ui->cbCoverSquare->isChecked();
    v.ArchiveEnabled = ui->cbArchive->isChecked();
    v.ArchiveFile = QDir::fromNativeSeparators(ui->edtArchiveFile->text().trimmed());
    v.Loudness = LoudnessFromIndex(ui->cbxLoudness->currentIndex());
    v.FileNamePattern = ui->edtFileNamePattern->text().trimmed();
    v.WholeTitles = ui->cbWholeTitles->isChecked();
    v.BatchPlaylist = ui->cbBatchPlaylist->isChecked();
    ::SaveOptions(v, FSession);
}

void TfrmSettings::btnOkClick()
{
    SaveOptions();
    SaveSiteOptions();
    accept();
}

void TfrmSettings::btnClearShowAgainFlagClick()
{
    GetSettings()->ClearShowAgainFlag();
}

void TfrmSettings::btnArchiveFileClick()
{
    QString current = ui->edtArchiveFile->text().trimmed();
    if (current.isEmpty())
        current = TDownloadArchive::DefaultFileName();
    QString title;
    if (TKTEngineCore* engine = GetEngine())
        title = engine->GetAppString(QStringLiteral("Text.ChooseArchive"));
    // An existing archive is chosen to be kept on, not replaced.
    const QString chosen = QFileDialog::getSaveFileName(this, title, current, QString(), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        ui->edtArchiveFile->setText(QDir::toNativeSeparators(chosen));
}
