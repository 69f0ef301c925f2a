#include "BatchDownloadDialog.h"

#include "AppText.h"
#include "BestRateChoice.h"
#include "KTEngineCore.h"
#include "KTForm.h"
#include "KTMultiLang.h"
#include "KTUtils.h"
#include "KTUtilsGui.h"
#include "OptionsModel.h"
#include "PrepareDownloadHistory.h"
#include "ui_BatchDownloadDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

TfrmBatchDownload::TfrmBatchDownload(TBatchDownloadModel& model, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmBatchDownload>()), KTMultiLang(new TKTMultiLang(this)),
      FModel(model)
{
    ui->setupUi(this);
    KTMultiLang->setObjectName(QStringLiteral("KTMultiLang"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    auto* form = new TKTForm(this);
    form->Loaded();
    ShowBestRateChoice(*ui->cbbRate);

    TPrepareDownloadHistory history;
    history.Load();
    {
        const QSignalBlocker block(ui->cbSaveto);
        ui->cbSaveto->addItems(history.Folders);
        ui->cbSaveto->setEditText(FModel.SaveTo());
    }
    ui->cbbRate->setCurrentIndex(FModel.BitrateIndex());
    ui->lblSongCount->setText(
        FormatPlaceholders(AppText(QStringLiteral("Text.BatchSongCount"),
                                   QStringLiteral("{1} songs of this page will be downloaded.")),
                           {QString::number(FModel.SongCount())}));
    ShowPlaylist();
    // Only a list's order means something to number by.
    ui->cbTrackNumbers->setVisible(FModel.IsList());
    ui->cbTrackNumbers->setChecked(FModel.TrackNumbers());
    ui->cbTrackNumbers->setText(
        FormatPlaceholders(AppText(QStringLiteral("Text.BatchTrackNumbers"),
                                   QStringLiteral("&Number the songs in the list's order, album \"{1}\"")),
                           {FModel.ListTitle()}));
    connect(ui->cbTrackNumbers, &QCheckBox::toggled, this, [this](bool on) { FModel.SetTrackNumbers(on); });

    connect(ui->btnDownload, &QPushButton::clicked, this, &TfrmBatchDownload::btnDownloadClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmBatchDownload::btnBrowseClick);
    connect(ui->cbSaveto, &QComboBox::editTextChanged, this, [this](const QString& text) {
        FModel.SetSaveTo(text);
        ShowPlaylist();
    });
    connect(ui->cbbRate, &QComboBox::currentIndexChanged, this,
            [this](int index) { FModel.SetBitrateIndex(index); });
}

TfrmBatchDownload::~TfrmBatchDownload() = default;

void TfrmBatchDownload::ShowPlaylist()
{
    if (!BatchPlaylistSetting()) {
        ui->lblPlaylist->clear();
        return;
    }
    ui->lblPlaylist->setText(
        FormatPlaceholders(AppText(QStringLiteral("Text.BatchPlaylist"), QStringLiteral("Playlist: {1}")),
                           {QFileInfo(FModel.PlaylistFile()).fileName()}));
}

void TfrmBatchDownload::btnBrowseClick()
{
    const QString current = ui->cbSaveto->currentText();
    const QString folder = BrowseForFolder(
        this, current, AppText(QStringLiteral("Text.ChooseSaveFolder"), QStringLiteral("Save to")));
    if (!folder.isEmpty())
        ui->cbSaveto->setEditText(folder);
}

void TfrmBatchDownload::btnDownloadClick()
{
    const QString folder = ui->cbSaveto->currentText().trimmed();
    if (!folder.isEmpty() && PrepareSaveFolder(folder)) {
        FModel.SetSaveTo(QDir::cleanPath(folder));
        FModel.Save();
        accept();
        return;
    }
    if (TKTEngineCore* engine = GetEngine())
        engine->ShowMessageEx(QStringLiteral("MsgBox.DirNotExists"), {}, 19, TMsgDlgType::mtError, mbOK, 0,
                              false);
    ui->cbSaveto->setFocus();
}
