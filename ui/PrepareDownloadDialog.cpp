#include "PrepareDownloadDialog.h"

#include "AppSettingKeys.h"
#include "AppText.h"
#include "BestRateChoice.h"
#include "ChapterLookup.h"
#include "CoverFetch.h"
#include "KTEngineCore.h"
#include "KTForm.h"
#include "KTMultiLang.h"
#include "KTSettings.h"
#include "KTUtilsGui.h"
#include "SourceAudio.h"
#include "ui_PrepareDownloadDialog.h"

#include <QHeaderView>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolTip>

namespace {

constexpr int kHintDelayMs = 500;
constexpr int kHintShowMs = 5000;

QString ClearRecentText()
{
    return AppText(QStringLiteral("Text.ClearRecent"), QStringLiteral("- Clear -"));
}

} // namespace

TfrmPrepareDownload::TfrmPrepareDownload(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPrepareDownload>()), KTMultiLang(new TKTMultiLang(this))
{
    ui->setupUi(this);
    KTMultiLang->setObjectName(QStringLiteral("KTMultiLang"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The layout sizes the dialog to its captions, in any language and skin.
    tmHint.setObjectName(QStringLiteral("tmHint"));
    tmHint.setSingleShot(true);
    tmHint.setInterval(kHintDelayMs);

    connect(&tmHint, &QTimer::timeout, this, &TfrmPrepareDownload::tmHintTimer);
    connect(ui->btnDownload, &QPushButton::clicked, this, &TfrmPrepareDownload::btnDownloadClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmPrepareDownload::btnBrowseClick);
    connect(ui->btnShowTagEdit, &QPushButton::clicked, this, [this] { SetTagEditVisible(true); });
    connect(ui->btnHideTagEdit, &QPushButton::clicked, this, [this] { SetTagEditVisible(false); });
    connect(ui->edtTitle, &QLineEdit::textChanged, this, [this] { edtTitleChange(); });
    connect(ui->cbArtist, &QComboBox::editTextChanged, this, [this] { edtTitleChange(); });
    connect(ui->cbAlbum, &QComboBox::editTextChanged, this, [this](const QString& text) {
        FModel.SetAlbum(text);
        ShowFileName();
    });
    connect(ui->cbSplitChapters, &QCheckBox::toggled, this, &TfrmPrepareDownload::SplitChaptersToggled);
    connect(ui->cbAlbum->lineEdit(), &QLineEdit::textEdited, this, [this] { FAlbumTyped = true; });
    connect(ui->cbSaveto, &QComboBox::editTextChanged, this,
            [this](const QString& text) { FModel.SetSaveTo(text); });
    connect(ui->cbbRate, &QComboBox::currentIndexChanged, this, [this](int index) {
        FModel.SetBitrateIndex(index);
        ShowSourceRate();
    });
    // Only what the user types takes the name away from title and artist.
    connect(ui->edtFileName, &QLineEdit::textEdited, this,
            [this](const QString& text) { FModel.SetFileName(text); });
    // Characters a file name cannot hold are not taken, so the name shown is the one written.
    ui->edtFileName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\\\\:/\"'|?*<>\\x00-\\x1f\\x7f]*")), ui->edtFileName));
    for (TRecentComboBox* box : {ui->cbSaveto, ui->cbArtist, ui->cbAlbum}) {
        connect(box, &TRecentComboBox::DropDown, this, [this, box] { cbArtistDropDown(box); });
        connect(box, &QComboBox::activated, this, [this, box](int index) { cbArtistClick(box, index); });
    }

    // Translated first: the translation writes the boxes' design-time lists,
    // which the histories then replace.
    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    auto* form = new TKTForm(this);
    form->Loaded();
    ShowBestRateChoice(*ui->cbbRate);

    Load();
}

TfrmPrepareDownload::~TfrmPrepareDownload() = default;

void TfrmPrepareDownload::Load()
{
    FModel.Load();
    FHistory.Load();
    {
        const QSignalBlocker blockFolder(ui->cbSaveto);
        const QSignalBlocker blockArtist(ui->cbArtist);
        const QSignalBlocker blockAlbum(ui->cbAlbum);
        ui->cbSaveto->clear();
        ui->cbSaveto->addItems(FHistory.Folders);
        ui->cbSaveto->setEditText(FModel.SaveTo());
        ui->cbArtist->clear();
        ui->cbArtist->addItems(FHistory.Artists);
        ui->cbArtist->setEditText(QString());
        ui->cbAlbum->clear();
        ui->cbAlbum->addItems(FHistory.Albums);
        ui->cbAlbum->setEditText(QString());
    }
    ui->cbAutoRename->setChecked(FHistory.AutoRename);
    const int index = FModel.BitrateIndex();
    ui->cbbRate->setCurrentIndex(index);
    FModel.SetBitrateIndex(index);
    SetTagEditVisible(GetSettings()->GetSettingBool(AppKey::ShowMp3TagEdit));
    // Whole titles: the field takes the title as long as it is.
    ui->edtTitle->setMaxLength(FModel.WholeTitles() ? 32767 : TPrepareDownloadModel::KMaxTitleTag);
}

void TfrmPrepareDownload::Save()
{
    FHistory.Folders = Entries(ui->cbSaveto);
    FHistory.Artists = Entries(ui->cbArtist);
    FHistory.Albums = Entries(ui->cbAlbum);
    FHistory.AutoRename = ui->cbAutoRename->isChecked();
    FHistory.Save(FModel);
}

QStringList TfrmPrepareDownload::Entries(const TRecentComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}

void TfrmPrepareDownload::SetInfo(const TUrlInfo& aInfo)
{
    FModel.SetInfo(aInfo);
    // The model keeps the whole title in the file name and 30 characters in the tag.
    if (!FModel.WholeTitles() && FModel.FileName().size() - 4 > TPrepareDownloadModel::KMaxTitleTag)
        SetTagEditVisible(true);
    {
        const QSignalBlocker block(ui->edtTitle);
        ui->edtTitle->setText(FModel.Title());
    }
    // The artist and album the song's source named, still editable; the model holds them already.
    {
        const QSignalBlocker blockArtist(ui->cbArtist);
        const QSignalBlocker blockAlbum(ui->cbAlbum);
        ui->cbArtist->setEditText(FModel.Artist());
        ui->cbAlbum->setEditText(FModel.Album());
    }
    ShowFileName();

    delete FSource;
    FSource = new TSourceAudioFetch(this);
    connect(FSource, &TSourceAudioFetch::Finished, this, [this](const TSourceAudio& audio) {
        FModel.SetSourceAudio(audio);
        ShowSourceRate();
    });
    FSource->Start(aInfo.Id);
    ShowChapters({});
    delete FChapterLookup;
    FChapterLookup = new TChapterLookup(this);
    connect(FChapterLookup, &TChapterLookup::Finished, this, &TfrmPrepareDownload::ShowChapters);
    FChapterLookup->Start(aInfo.Id);
    ui->imgCover->clear();
    delete FCover;
    FCover = nullptr;
    if (TCoverFetch::CoverArtEnabled()) {
        FCover = new TCoverFetch(this);
        connect(FCover, &TCoverFetch::Finished, this, &TfrmPrepareDownload::ShowCover);
        FCover->Start(aInfo.Id, TCoverFetch::CoverSquare());
    }
}

void TfrmPrepareDownload::ShowChapters(const TChapterList& chapters)
{
    FModel.SetChapters(chapters);
    const bool offered = chapters.size() >= 2;
    ui->cbSplitChapters->setText(FormatPlaceholders(
        AppText(QStringLiteral("Text.SaveAsTracks"), QStringLiteral("Save as {1} &tracks")),
        {QString::number(chapters.size())}));
    ui->lvChapters->setHeaderLabels({AppText(QStringLiteral("Text.ChapterNumber"), QStringLiteral("#")),
                                     AppText(QStringLiteral("Text.ChapterStart"), QStringLiteral("Start")),
                                     AppText(QStringLiteral("Text.ChapterTitle"), QStringLiteral("Title"))});
    ui->lvChapters->clear();
    for (qsizetype i = 0; i < chapters.size(); ++i)
        new QTreeWidgetItem(ui->lvChapters, {QString::number(i + 1), Chapters::TimeText(chapters[i].Start),
                                             chapters[i].Title});
    ui->lvChapters->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->lvChapters->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    {
        const QSignalBlocker block(ui->cbSplitChapters);
        ui->cbSplitChapters->setChecked(false);
    }
    FModel.SetSplitChapters(false);
    FAlbumTyped = false;
    ui->cbSplitChapters->setVisible(offered);
    ui->lvChapters->setVisible(offered);
    layout()->activate();
}

void TfrmPrepareDownload::SplitChaptersToggled(bool split)
{
    FModel.SetSplitChapters(split);
    // The tracks' album is the video's title, unless the user names another;
    // unticked, the song's own album comes back.
    if (split) {
        SetTagEditVisible(true);
        FAlbumBeforeSplit = ui->cbAlbum->currentText();
        if (!FAlbumTyped)
            ui->cbAlbum->setEditText(FModel.Title());
    } else if (!FAlbumTyped) {
        ui->cbAlbum->setEditText(FAlbumBeforeSplit);
    }
}

void TfrmPrepareDownload::ShowSourceRate()
{
    ui->lblSourceRate->setText(FModel.SourceRateNotice());
}

TSongRequest TfrmPrepareDownload::Request() const
{
    TSongRequest request = FModel.Request();
    if (FCover && FCover->Done())
        request.Cover = FCover->Cover();
    return request;
}

void TfrmPrepareDownload::ShowCover()
{
    QPixmap picture;
    if (!FCover || !picture.loadFromData(FCover->Cover(), "JPEG"))
        return;
    ui->imgCover->setPixmap(
        picture.scaled(ui->imgCover->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfrmPrepareDownload::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    tmHint.start();
}

void TfrmPrepareDownload::done(int result)
{
    // Every close remembers the folder, bit rate and histories, OK or not.
    if (!FSaved) {
        FSaved = true;
        Save();
    }
    tmHint.stop();
    QDialog::done(result);
}

void TfrmPrepareDownload::SetTagEditVisible(bool Value)
{
    GetSettings()->SetSettingBool(AppKey::ShowMp3TagEdit, Value);
    ui->btnShowTagEdit->setVisible(!Value);
    ui->btnHideTagEdit->setVisible(Value);
    for (QWidget* w : {static_cast<QWidget*>(ui->lbTitle), static_cast<QWidget*>(ui->edtTitle),
                       static_cast<QWidget*>(ui->lbArtist), static_cast<QWidget*>(ui->cbArtist),
                       static_cast<QWidget*>(ui->lbAlbum), static_cast<QWidget*>(ui->cbAlbum)})
        w->setVisible(Value);
    // The dialog grows and shrinks with the fields at once, not at the next event.
    layout()->activate();
}

void TfrmPrepareDownload::edtTitleChange()
{
    FModel.SetTitle(ui->edtTitle->text());
    FModel.SetArtist(ui->cbArtist->currentText());
    ShowFileName();
}

void TfrmPrepareDownload::ShowFileName()
{
    // The name as the file will have it, not as the title reads.
    const QString shown =
        FModel.FileNameModified() ? FModel.FileName() : FModel.SaveFileName(QStringLiteral(".mp3"));
    if (ui->edtFileName->text() != shown)
        ui->edtFileName->setText(shown);
    // The folders the file-name pattern adds inside the save folder.
    ui->edtFileName->setToolTip(FModel.SubFolder().isEmpty()
                                    ? QString()
                                    : FModel.SubFolder() + QLatin1Char('/') +
                                          FModel.SaveFileName(QStringLiteral(".mp3")));
}

void TfrmPrepareDownload::tmHintTimer()
{
    tmHint.stop();
    if (FModel.WholeTitles() || ui->edtFileName->text().size() - 4 <= TPrepareDownloadModel::KMaxTitleTag)
        return;
    // Under the title field, where the cut happens.
    const QPoint at = ui->edtTitle->mapToGlobal(QPoint(20, 33));
    QToolTip::showText(
        at, AppText(QStringLiteral("Text.TitleLimit"), QStringLiteral("No more than 30 characters.")),
        ui->edtTitle, QRect(), kHintShowMs);
}

void TfrmPrepareDownload::btnBrowseClick()
{
    const QString current = ui->cbSaveto->currentText();
    const QString folder = BrowseForFolder(
        this, current, AppText(QStringLiteral("Text.ChooseSaveFolder"), QStringLiteral("Save to")));
    if (folder.isEmpty() || folder == current)
        return;
    QStringList folders = Entries(ui->cbSaveto);
    folders.removeAll(ClearRecentText());
    InsertRecentFolder(folders, folder);
    const QSignalBlocker block(ui->cbSaveto);
    ui->cbSaveto->clear();
    ui->cbSaveto->addItems(folders);
    ui->cbSaveto->setEditText(folder);
    FModel.SetSaveTo(folder);
}

void TfrmPrepareDownload::cbArtistDropDown(TRecentComboBox* box)
{
    const QStringList entries = Entries(box);
    const QStringList withClear = WithClearEntry(entries, ClearRecentText());
    if (withClear.size() == entries.size())
        return;
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->addItem(withClear.last());
    box->setEditText(text);
}

void TfrmPrepareDownload::cbArtistClick(TRecentComboBox* box, int index)
{
    if (index < 0 || box->itemText(index) != ClearRecentText())
        return;
    box->clear();
    box->setEditText(QString()); // the text change reaches the model and the file name
}

void TfrmPrepareDownload::btnDownloadClick()
{
    if (ui->edtFileName->text().isEmpty()) {
        ui->edtFileName->setFocus();
        return;
    }
    const QString folder = ui->cbSaveto->currentText();
    if (folder.isEmpty()) {
        ui->cbSaveto->setFocus();
        return;
    }
    if (PrepareSaveFolder(folder)) {
        accept();
        return;
    }
    if (TKTEngineCore* engine = GetEngine())
        engine->ShowMessageEx(QStringLiteral("MsgBox.DirNotExists"), {}, 19, TMsgDlgType::mtError, mbOK, 0,
                              false);
    ui->cbSaveto->setFocus();
}
