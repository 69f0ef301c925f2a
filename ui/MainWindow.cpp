#include "MainWindow.h"

#include "AppSettingKeys.h"
#include "AppStrings.h"
#include "BatchDownloadDialog.h"
#include "BatchPlaylists.h"
#include "CenterView.h"
#include "DoSearch.h"
#include "DownloadListView.h"
#include "DownloadOutcomes.h"
#include "DownloadSession.h"
#include "ExtractorPages.h"
#include "ExtractorPanel.h"
#include "ExtractorProcess.h"
#include "ExtractorStatusModel.h"
#include "FollowCheck.h"
#include "KTBuiltInTexts.h"
#include "KTDebugLog.h"
#include "KTEngine.h"
#include "KTMemory.h"
#include "KTMultiLang.h"
#include "KTMultiLangData.h"
#include "KTMultiLangLan.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "KTUtilsGui.h"
#include "MenuCommand.h"
#include "OptionsDialog.h"
#include "PlayerFrame.h"
#include "PrepareDownloadDialog.h"
#include "PrepareDownloadHistory.h"
#include "PrepareDownloadModel.h"
#include "SearchFailure.h"
#include "SearchFrame.h"
#include "StatusForm.h"
#include "TaskListAutosave.h"
#include "TaskListRestore.h"
#include "TrayMenus.h"

#include "ui_MainWindow.h"

#include "AppText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineView>

namespace {

void Trace(const QString& line)
{
    KTDebugLog::Log(line, QStringLiteral("frmMain"));
}

QIcon ProgramIcon()
{
    const QIcon icon(JoinPath(GetSettings()->ConstDataPath(), QStringLiteral("res/images/tunewell.png")));
    return icon.isNull() ? qApp->style()->standardIcon(QStyle::SP_MediaVolume) : icon;
}

// Watches the whole application for the window: a quit asked of it, and
// links dragged onto any of the window's controls. An object of its own, so
// that the window's own filter does not see its controls' events twice.
class TApplicationWatcher : public QObject
{
public:
    using THandler = std::function<bool(QObject* watched, QEvent* event)>;
    TApplicationWatcher(THandler handler, QObject* parent) : QObject(parent), FHandler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return FHandler(watched, event); }

private:
    THandler FHandler;
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()),
      KTMultiLangData(new ::TKTMultiLangData(this)), KTEngine(new TKTEngine(this)),
      KTMultiLang(new ::TKTMultiLang(this))
{
    ui->setupUi(this);
    KTMultiLangData->setObjectName(QStringLiteral("KTMultiLangData"));
    KTMultiLangData->SetDefaultData(BuiltInLanguageData());
    // The engine keeps the window's title (name and version); it is not a text to translate.
    KTMultiLangData->ExcludeProps.append(QStringLiteral("frmMain..windowTitle"));
    KTMultiLangData->SetCurrentData(BuiltInLanguageData());

    // Only Exit ends the program: a window closed to the tray, or a dialog
    // closed while the window is there, must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowIcon(ProgramIcon());

    // The sub-forms attach their translators to the engine's language data as they are created.
    KTEngine->SetLanguageData(KTMultiLangData);
    CreateMenus();
    ConnectActions();
    SetMenuIcons();
    FormCreate();

    KTEngine->SetSkinMenuItem(ui->miChangeSkin);
    KTEngine->SetLanguageMenuItem(ui->miChangeLanguage);
    KTMultiLang->SetLanguageData(KTMultiLangData);
    KTMultiLang->Loaded();
    connect(KTMultiLang, &TKTMultiLang::ChangeLanguage, this, &TfrmMain::LanguageChanged);
    // A skin's padding and font change the captions' room once its style sheet is applied.
    connect(KTEngine, &TKTEngineCore::SkinChanged, this,
            [this] { QTimer::singleShot(0, this, &TfrmMain::FitButtons); });
    const QString builtInReady = FStrings.GetAppString(QStringLiteral("Status.Ready"));
    KTEngine->Loaded();
    // The saved language arrives after the status form said "Ready" in the built-in one.
    const QString ready = FStrings.GetAppString(QStringLiteral("Status.Ready"));
    if (frmStatus && ready != builtInReady && frmStatus->StatusInfo() == builtInReady)
        frmStatus->SetStatusInfo(ready);
    FStatusTextKeys = AppTextKeys();
    FitButtons();
    SetTabOrder();
}

void TfrmMain::SetTabOrder()
{
    // Keyword box, Search MP3 Now!, the page, the download list.
    if (!frmSearchFrame || !frmCenterView || !frmDownloadList)
        return;
    QWidget* keyword = frmSearchFrame->KeywordBox();
    QWidget* list = frmDownloadList->findChild<QWidget*>(QStringLiteral("lvDL"));
    // The page's focus goes to its render widget once one exists.
    QWidget* page = frmCenterView->wbMain();
    QWidget* pageFocus = page->focusProxy() ? page->focusProxy() : page;
    setTabOrder(keyword, ui->btnSearchNow);
    setTabOrder(ui->btnSearchNow, pageFocus);
    if (list)
        setTabOrder(pageFocus, list);
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

void TfrmMain::FormCreate()
{
    FInited = false;
    FSession = std::make_unique<TDownloadSession>([this](const QString& key) { ShowMessage(key); });
    FSession->SetShowMessageArgs([this](const QString& key, const QStringList& args) {
        KTEngine->ShowMessageEx(key, args, 0, TMsgDlgType::mtError, mbOK, 0, false);
    });
    // The scheduler's resolvers take the player's settings, so both resolve alike.
    connect(FSession.get(), &TDownloadSession::BeforeFlvGet, this,
            [](QObject* resolver) { TfrmPlayerFrame::flvBeforeGet(resolver); });
    FollowSongEndings();
    PlaceWindow();
    // The list panel keeps its height when the window grows; the pages take the rest.
    ui->splBottom->setStretchFactor(0, 1);
    ui->splBottom->setStretchFactor(1, 0);
    ui->splBottom->setSizes({600, 125});
    // A grip in the middle of the handle shows that it can be dragged.
    ui->splBottom->setStyleSheet(QStringLiteral(
        "QSplitter::handle:vertical { background: palette(mid); margin: 3px 330px; border-radius: 2px; }"));
    FSession->SetMaxTasks(GetSettings()->GetSetting(AppKey::MaxTasks));
    resize(800, std::max(minimumHeight(), GetSettings()->GetSettingInteger(AppKey::MainFormHeight)));
    // Centred on the screen, as the form opens, and never larger than it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QMargins frame = FrameMargins();
        const QSize outer = size().grownBy(frame);
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - outer.width()) / 2,
             area.top() + (area.height() - outer.height()) / 2);
    }
    FitToScreen();

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TfrmMain::SaveTaskListForSessionEnd);
    // A quit asked of the application (a second start's stop request) closes
    // every window first; this one must then close for real, not go to the tray.
    // A watcher of its own: the window as an application-wide filter would
    // also see its controls' events a second time.
    qApp->installEventFilter(new TApplicationWatcher(
        [this](QObject* watched, QEvent* event) {
            if (event->type() == QEvent::Quit && watched == qApp)
                FExiting = true;
            return (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                    event->type() == QEvent::Drop) &&
                   DropLinks(watched, event);
        },
        this));
}

void TfrmMain::CreateMenus()
{
    FMenus = std::make_unique<TTrayMenus>(*this, *ui, ProgramIcon());

    ui->btnOption->setDefaultAction(ui->actOption);
    ui->btnClearFinishedTask->setDefaultAction(ui->actClearFinishedTask);
    ui->btnClearAll->setDefaultAction(ui->actClearAll);
    ui->btnPause->setDefaultAction(ui->actPause);
    ui->btnResume->setDefaultAction(ui->actResume);
}

void TfrmMain::ConnectActions()
{
    Ui::TfrmMain& u = *ui;
    connect(u.actAlwaysOnTop, &QAction::triggered, this, [this] { ApplyAlwaysOnTop(!FAlwaysOnTop); });
    connect(u.actDownloadList, &QAction::triggered, this, [this] { ToggleDownloadList(); });
    connect(u.actHotSongs, &QAction::triggered, this, [this] {
        if (frmCenterView)
            frmCenterView->ShowHotSongs();
    });
    connect(u.actCategory, &QAction::triggered, this, [this] {
        if (frmCenterView)
            frmCenterView->ShowCategory();
    });
    connect(u.actExit, &QAction::triggered, this, [this] {
        FExiting = true;
        if (!close())
            FExiting = false;
    });
    connect(u.actOpen, &QAction::triggered, this, &TfrmMain::RestoreFromTray);
    connect(u.actAddLink, &QAction::triggered, this, &TfrmMain::AddLinkExecute);
    // A document argument (an address given to the program, or handed over by a second start).
    connect(KTEngine, &TKTEngine::CmdFile, this, [this](const QString& argument) {
        RestoreFromTray();
        OpenLinks(argument);
    });
    connect(u.actHelp, &QAction::triggered, this, [this] { KTEngine->ShowPage(QStringLiteral("help")); });
    connect(u.actHome, &QAction::triggered, this, [this] { KTEngine->ShowPage(QStringLiteral("home")); });
    connect(u.actUpdate, &QAction::triggered, this, [this] {
        // Without an update service there is nothing to ask; saying so beats
        // a failed connection that was never the problem.
        if (KTEngine->GetURL(QStringLiteral("Update"), false).trimmed().isEmpty())
            KTEngine->ShowMessageEx(QStringLiteral("MsgBox.UpdateOff"), {}, 0, TMsgDlgType::mtInformation,
                                    mbOK, 0, false);
        else
            KTEngine->AppUpdate(true);
    });
    connect(u.actAbout, &QAction::triggered, this, [this] { KTEngine->AppAbout(); });
    connect(u.actRepeatOff, &QAction::triggered, this, [this] { RunRepeatAction(1); });
    connect(u.actRepeatOne, &QAction::triggered, this, [this] { RunRepeatAction(2); });
    connect(u.actRepeatAll, &QAction::triggered, this, [this] { RunRepeatAction(3); });
    connect(u.btnSearchNow, &QPushButton::clicked, this, &TfrmMain::btnSearchNowClick);
    u.lblDownloadList->installEventFilter(this);
    u.lstMenu->viewport()->installEventFilter(this);
    connect(u.actOption, &QAction::triggered, this, &TfrmMain::actOptionExecute);
    u.actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    u.actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    for (QAction* action : {u.actExit, u.actHelp})
        action->setShortcutContext(Qt::ApplicationShortcut);
    connect(u.actPauseAll, &QAction::triggered, this, [this] { FSession->PauseAll(); });
    connect(u.actResumeAll, &QAction::triggered, this, [this] { FSession->ResumeAll(); });
    // The eight list commands are run by the download list view, which enables them.
}

void TfrmMain::SetMenuIcons()
{
    // ilList: one picture per row of the menu list.
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileDialogContentsView,
                                                      QStyle::SP_FileDialogDetailedView, QStyle::SP_MediaPlay,
                                                      QStyle::SP_DirIcon, QStyle::SP_DialogHelpButton};
    for (int i = 0; i < ui->lstMenu->count() && i < 5; ++i) {
        QListWidgetItem* item = ui->lstMenu->item(i);
        QIcon icon = style()->standardIcon(pictures[i]);
        if (pictures[i] == QStyle::SP_MediaPlay) {
            // The style's play sign is black, lost on a dark skin; a warm tint reads on both.
            QPixmap tinted = icon.pixmap(QSize(16, 16), devicePixelRatioF());
            QPainter painter(&tinted);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tinted.rect(), QColor(0xe0, 0x53, 0x3d));
            painter.end();
            icon = QIcon(tinted);
        }
        item->setIcon(icon);
        item->setSizeHint(QSize(item->sizeHint().width(), 26));
    }
}

// ------------------------------------------------------------------ sub-forms

void TfrmMain::PlaceWindow()
{
    FreeSubForms();
    PlaceCenterView(ui->pnlCenterView);
    PlacePlayerFrame(ui->pnlPlayerContainer);
    PlaceDownloadList(ui->pnlDL);
    PlaceSearchFrame(ui->pnlSearch);
    PlaceStatus(ui->pnlStatusInfo);
    FRouter->SetSearchPages(frmCenterView, &frmCenterView->Search(), frmSearchFrame,
                            &frmSearchFrame->History());
}

void TfrmMain::PlaceCenterView(QWidget* aContainer)
{
    frmCenterView =
        new TfrmCenterView(FSession->CurrentInfo(), FStrings, GetSettings()->ConstDataPath(), aContainer);
    frmCenterView->setObjectName(QStringLiteral("frmCenterView"));
    for (int page = 0; page < 3; ++page)
        frmCenterView->SetPageVisible(false, page);
    connect(frmCenterView, &TfrmCenterView::PageChanged, this, &TfrmMain::CenterPageChanged);
    connect(frmCenterView, &TfrmCenterView::AdvancedSearchRequested, this, &TfrmMain::AdvancedSearch);
    frmCenterView->OnDispatch = [this](const TUrlInfo& info) { return FRouter->DispatchUrlInfo(info); };
    frmCenterView->OnDownloadAll = [this] { FRouter->DownloadAll(); };
    frmCenterView->OnFollowList = [this] { FollowShownList(); };
    // The player's Play can start the first result once there are results.
    connect(frmCenterView->wbMain(), &QWebEngineView::loadFinished, this, [this] {
        // What making the page took is freed by now, not only by the next page.
        QTimer::singleShot(0, this, [] { ReturnFreedMemory(); });
        // The page's render widget, where Tab lands, exists once a page has loaded.
        SetTabOrder();
        if (frmPlayerFrame) {
            const TNameValueList* results = SearchResultList();
            frmPlayerFrame->SetPlayable(results != nullptr && results->Count() > 0);
        }
    });
    frmCenterView->OnExtractorList = [this](const QString& list, const QString& name, int page) {
        frmCenterView->Search().NameList(list, name);
        DoSearch(list, page);
    };
    frmCenterView->Categories().OnExtractorList = frmCenterView->OnExtractorList;
    frmCenterView->Search().OnExtractorFailed = [this](const TSearchFailure& failure) {
        const TFailureText text = DescribeFailure(failure, TBuiltInAppStrings());
        KTEngine->ShowMessageEx(QStringLiteral("MsgBox.SearchFailed"),
                                {text.Headline, text.Reason, text.NextStep}, 0, TMsgDlgType::mtWarning, mbOK,
                                0, false);
    };
    aContainer->layout()->addWidget(frmCenterView);
    frmCenterView->show();
}

void TfrmMain::PlacePlayerFrame(QWidget* aContainer)
{
    // The player frame reads its size when it is created.
    FSession->CurrentInfo().FlashPlayerWidth = 800;
    FSession->CurrentInfo().FlashPlayerHeight = 70;
    frmPlayerFrame = new TfrmPlayerFrame(*this, aContainer, GetSettings()->ConstDataPath());
    frmPlayerFrame->setObjectName(QStringLiteral("frmPlayerFrame"));
    if (auto* layout = qobject_cast<QBoxLayout*>(aContainer->layout()))
        layout->insertWidget(0, frmPlayerFrame);
    frmPlayerFrame->show();
    SetPreviewPlayer(frmPlayerFrame);
}

void TfrmMain::PlaceDownloadList(QWidget* aContainer)
{
    if (frmDownloadList)
        return;
    // The view runs the window's own list actions, so menus, buttons and its pop-up share them.
    frmDownloadList = new TfrmDownloadList(*FSession, aContainer, this);
    frmDownloadList->setObjectName(QStringLiteral("frmDownloadList"));
    connect(frmDownloadList, &TfrmDownloadList::StatusInfoChanged, this, [this](const QString& text) {
        SetStatusInfo(text);
        FStatusIsTaskCount = true;
    });
    aContainer->layout()->addWidget(frmDownloadList);
    frmDownloadList->show();
}

void TfrmMain::PlaceSearchFrame(QWidget* aContainer)
{
    frmSearchFrame = new TfrmSearchFrame(FStrings, aContainer);
    frmSearchFrame->setObjectName(QStringLiteral("frmSearchFrame"));
    connect(frmSearchFrame, &TfrmSearchFrame::SearchRequested, this,
            [this](const QString& keyword) { DoSearch(keyword, 1); });
    aContainer->layout()->addWidget(frmSearchFrame);
    frmSearchFrame->show();
}

void TfrmMain::PlaceStatus(QWidget* aContainer)
{
    frmStatus = new TfrmStatus(aContainer);
    frmStatus->setObjectName(QStringLiteral("frmStatus"));
    connect(frmStatus, &TfrmStatus::StatusInfoChange, this, &TfrmMain::StatusInfoChanged);
    aContainer->layout()->addWidget(frmStatus);
    frmStatus->show();
    frmStatus->SetStatusInfo(FStrings.GetAppString(QStringLiteral("Status.Ready")));
}

void TfrmMain::FreeSubForms()
{
    // No page command, search or repeat action reaches a frame being freed.
    SetPreviewPlayer(nullptr);
    if (FRouter)
        FRouter->SetSearchPages(nullptr, nullptr, nullptr, nullptr);
    for (QWidget* form : std::initializer_list<QWidget*>{frmCenterView, frmDownloadList, frmPlayerFrame,
                                                         frmSearchFrame, frmStatus}) {
        if (!form)
            continue;
        form->setParent(nullptr);
        delete form;
    }
    frmCenterView = nullptr;
    frmDownloadList = nullptr;
    frmPlayerFrame = nullptr;
    frmSearchFrame = nullptr;
    frmStatus = nullptr;
}

// ------------------------------------------------------------------ showing and closing

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TfrmMain::FormShow()
{
    if (FInited)
        return;
    ui->pnlNormal->show();
    if (frmCenterView)
        frmCenterView->ShowWelcome();
    AskAboutSettingsFolder();
    LoadTaskList();
    // After the list is back: a song it still holds is not queued twice.
    if (FFollow)
        FFollow->Start();
    const bool visible = GetSettings()->GetSettingBool(AppKey::DownloadListVisible);
    FListVisibled = visible;
    ShowDownloadList(visible);
    FInited = true;
    MarkMenuRowOfPage();
    // Typing right away searches.
    if (frmSearchFrame)
        frmSearchFrame->FocusKeyword();
    CheckExtractorAtStart();
}

void TfrmMain::CheckExtractorAtStart()
{
    FExtractorStatus = std::make_unique<TExtractorStatusModel>();
    // Only the first answer: later ones follow an update the person started.
    auto* once = new QObject(this);
    connect(FExtractorStatus.get(), &TExtractorStatusModel::Changed, once, [this, once] {
        once->deleteLater();
        if (FExtractorStatus->TakeStartNotice())
            ShowExtractorNotice();
        else
            FExtractorStatus->StartWeeklyCheckIfDue();
    });
    FExtractorStatus->Refresh();
}

void TfrmMain::ShowExtractorNotice()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("frmExtractorNotice"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(AppText(QStringLiteral("Extractor.NoticeTitle"), QStringLiteral("Extractor")));
    auto* layout = new QVBoxLayout(dialog);
    // Grows with the panel's longer texts after an update.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel(dialog);
    text->setObjectName(QStringLiteral("lblExtractorNotice"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setText(
        AppText(QStringLiteral("Extractor.NoticeText"),
                QStringLiteral("Tunewell reads the site with yt-dlp, and the one found is {1}. "
                               "\"Get the current extractor\" downloads its current release, checks its "
                               "signature and installs it for you alone."))
            .replace(QLatin1String("{1}"), FExtractorStatus->StateText()));
    layout->addWidget(text);
    auto* panel = new TfrmExtractorPanel(dialog);
    panel->setObjectName(QStringLiteral("frmExtractorPanel"));
    layout->addWidget(panel);
    auto* close =
        new QPushButton(AppText(QStringLiteral("Extractor.Close"), QStringLiteral("Close")), dialog);
    close->setObjectName(QStringLiteral("btnExtractorNoticeClose"));
    connect(close, &QPushButton::clicked, dialog, [dialog, panel] {
        panel->SaveWeeklyCheck();
        dialog->close();
    });
    layout->addWidget(close, 0, Qt::AlignRight);
    text->setMinimumWidth(440);
    dialog->open();
}

void TfrmMain::AskAboutSettingsFolder()
{
    TKTSettings* settings = GetSettings();
    if (settings->FolderProblem().isEmpty())
        return;
    const QString shared = settings->UserDataPathAllUsers();
    const QString own = settings->UserDataPathCurrentUser();
    const QString key = settings->SettingsUnsaved() ? QStringLiteral("MsgBox.SettingsUnsaved")
                                                    : QStringLiteral("MsgBox.SettingsFolderUnusable");
    if (!Confirm(key, {shared, settings->FolderProblem(), own}))
        return;
    QString why;
    if (!settings->UseOwnFolderFromNextStart(&why))
        KTDebugLog::Log(QStringLiteral("Cannot move the settings to ") + own + QLatin1String(": ") + why,
                        QStringLiteral("Main"));
}

void TfrmMain::ShowDownloadList(bool aVisible)
{
    if (!frmDownloadList)
        return;
    FListVisibled = aVisible;
    frmDownloadList->RefreshList();
    ui->pnlDownloadList->setVisible(aVisible);
    // The splitter's handle goes and comes with the panel.
    ui->splBottom->handle(1)->setVisible(aVisible);
    ui->actDownloadList->setChecked(aVisible);
    GetSettings()->SetSettingBool(AppKey::DownloadListVisible, ui->pnlDownloadList->isVisibleTo(this));
}

void TfrmMain::ToggleDownloadList()
{
    ShowDownloadList(!FListVisibled);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!FExiting) {
        // The caption's close button keeps the program running.
        event->ignore();
        SendToTray();
        return;
    }
    FExiting = false;
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FMenus->TrayIcon()->hide();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

bool TfrmMain::FormCloseQuery()
{
    bool canClose = true;
    if (FSession->IsDownloading())
        canClose = KTEngine->ShowMessageEx(QStringLiteral("MsgBox.TerminateDown"), {}, 0,
                                           TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, false) == mrOk;
    if (canClose)
        canClose = ConfirmExitUnsaved();
    if (canClose) {
        Trace(QStringLiteral("Close Query"));
        ExitSequence();
    }
    GetSettings()->SetSetting(AppKey::MaxTasks, FSession->MaxTasks());
    return canClose;
}

void TfrmMain::FormDestroy()
{
    disconnect(qApp, nullptr, this, nullptr);
    FreeSubForms();
    GetSettings()->SetSetting(AppKey::MaxTasks, FSession->MaxTasks());
}

void TfrmMain::SaveTaskListForSessionEnd()
{
    // A logout ends the program without Exit; the list is kept as Exit keeps it.
    FSession->SaveTaskList();
}

void TfrmMain::SendToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        // Without a tray the window could not come back from hiding.
        showMinimized();
}

void TfrmMain::RestoreFromTray()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        // Maximizing is refused: the width is fixed.
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
}

QMargins TfrmMain::FrameMargins() const
{
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // Before a window manager framed the window, a title bar's room is kept free.
    if (frame.isNull() && !testAttribute(Qt::WA_WState_Created))
        frame = QMargins(4, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8, 4, 4);
    return frame;
}

void TfrmMain::FitToScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMargins();
    FFittedFrame = frame;
    // The design's fixed width and least height give way to a smaller screen,
    // so that the title bar and the menus stay reachable.
    const int roomWidth = std::max(1, area.width() - frame.left() - frame.right());
    const int roomHeight = std::max(1, area.height() - frame.top() - frame.bottom());
    const int fixedWidth = std::min(800, roomWidth);
    setMinimumSize(fixedWidth, std::min(600, roomHeight));
    setMaximumWidth(fixedWidth);
    resize(fixedWidth, std::min(height(), roomHeight));
    const QSize outer = size().grownBy(frame);
    const QPoint at = pos();
    const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != at)
        move(x, y);
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager frames the window after it is shown: the frame's room
    // is known only then.
    if (isVisible() && FrameMargins() != FFittedFrame)
        FitToScreen();
}

void TfrmMain::ApplyAlwaysOnTop(bool Value)
{
    FAlwaysOnTop = Value;
    ui->actAlwaysOnTop->setChecked(Value);
    // Changing the flag recreates the window; it stays where it was.
    const QRect geometry = this->geometry();
    SetWindowTopmost(this, Value);
    setGeometry(geometry);
}

// ------------------------------------------------------------------ commands

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->lblDownloadList) {
            ui->actDownloadList->trigger();
            return true;
        }
        if (watched == ui->lstMenu->viewport()) {
            lstMenuListBoxMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Links dropped on the window or anything in it (the pages, the keyword box,
// the download list) open as a result page; a page never navigates to them.
bool TfrmMain::DropLinks(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    if (!mime || drop->source() != nullptr || (!mime->hasUrls() && !mime->hasText()))
        return false;
    QString text;
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            text += url.toString() + QLatin1Char('\n');
    } else {
        text = mime->text();
    }
    const TLinkList links = ParseLinks(text);
    if (links.Accepted.isEmpty() && links.Refused.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop)
        QTimer::singleShot(0, this, [this, text] { OpenLinks(text); });
    return true;
}

bool TfrmMain::OpenLinks(const QString& text)
{
    const TLinkList links = ParseLinks(text);
    if (!links.Refused.isEmpty())
        KTEngine->ShowMessageEx(QStringLiteral("MsgBox.LinkRefused"),
                                {links.Refused.join(QLatin1Char('\n')).left(2000)}, 0, TMsgDlgType::mtWarning,
                                mbOK, 0, false);
    if (links.Accepted.isEmpty())
        return false;
    if (frmCenterView)
        frmCenterView->ShowResult();
    return DoSearch(links.Accepted.join(QLatin1Char(' ')), 1);
}

void TfrmMain::AddLinkExecute()
{
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(
        this, FStrings.GetAppString(QStringLiteral("Text.AddLinkTitle")),
        FStrings.GetAppString(QStringLiteral("Text.AddLinkPrompt")), QString(), &ok);
    if (ok)
        OpenLinks(text);
}

void TfrmMain::lstMenuListBoxMouseUp(const QPoint& pos)
{
    ui->pnlPageNormal->update();
    QListWidgetItem* item = ui->lstMenu->itemAt(pos);
    if (!item || !frmCenterView)
        return;
    QStringList rows;
    for (int i = 0; i < ui->lstMenu->count(); ++i)
        rows.append(ui->lstMenu->item(i)->text());
    switch (GetMenuCommand(rows, item->text())) {
    case KMenuSearch:
        frmCenterView->ShowResult();
        break;
    case KMenuAdvSearch:
        frmCenterView->ShowAdvSearch();
        break;
    case KMenuHotSongs:
        frmCenterView->ShowHotSongs();
        break;
    case KMenuCategory:
        frmCenterView->ShowCategory();
        break;
    case KMenuSupport:
        KTEngine->ShowPage(QStringLiteral("support"));
        // Support opens outside the window: the row of the page still shown stays marked.
        MarkMenuRowOfPage();
        return;
    }
    ui->lstMenu->setCurrentItem(item);
}

void TfrmMain::MarkMenuRowOfPage()
{
    if (!frmCenterView)
        return;
    int row = -1;
    switch (TCenterPage(frmCenterView->ActivePage())) {
    case TCenterPage::Result:
        row = 0;
        break;
    case TCenterPage::Adv:
        row = 1;
        break;
    case TCenterPage::Home:
        row = 2;
        break;
    case TCenterPage::Category:
        row = 3;
        break;
    }
    if (row >= 0 && row < ui->lstMenu->count())
        ui->lstMenu->setCurrentRow(row);
}

void TfrmMain::btnSearchNowClick()
{
    if (frmSearchFrame)
        DoSearch(frmSearchFrame->Keyword(), 1);
}

void TfrmMain::CenterPageChanged(QObject* /*sender*/)
{
    if (!frmCenterView)
        return;
    const int page = frmCenterView->ActivePage();
    if (page == int(TCenterPage::Result))
        ui->pnlNormal->show();
    else if (page >= 1 && page <= 3)
        ui->pnlNormal->hide();
    // A page opened from a menu, a key or a link marks its row in the left list.
    MarkMenuRowOfPage();
}

void TfrmMain::StatusInfoChanged(QObject* /*sender*/)
{
    if (frmStatus)
        ui->lblStatus->setText(frmStatus->StatusInfo());
}

void TfrmMain::LanguageChanged()
{
    if (frmSearchFrame)
        frmSearchFrame->RetranslateHint();
    // The welcome page is the program's own: it comes again in the new language.
    if (frmCenterView && FInited &&
        frmCenterView->wbMain()->url().fileName().startsWith(QLatin1String("welcome")))
        frmCenterView->ShowWelcome();
    RetranslateStatus();
    FitButtons();
}

QHash<QString, QString> TfrmMain::AppTextKeys() const
{
    TKTMultiLangLan builtIn;
    builtIn.LoadFromString(BuiltInLanguageData());
    TNameValueList keys;
    builtIn.GetSectionStrings(QStringLiteral("AppRes"), keys);
    QHash<QString, QString> byText;
    for (int i = 0; i < keys.Count(); ++i) {
        const QString text = FStrings.GetAppString(keys.Name(i));
        if (!text.isEmpty() && !byText.contains(text))
            byText.insert(text, keys.Name(i));
    }
    return byText;
}

void TfrmMain::RetranslateStatus()
{
    // The status line holds a finished text; it is found again by the key it
    // came from in the language just left.
    const QHash<QString, QString> previous = FStatusTextKeys;
    FStatusTextKeys = AppTextKeys();
    if (!frmStatus)
        return;
    if (FStatusIsTaskCount && frmDownloadList) {
        frmDownloadList->UpdateTaskCountStatus();
        return;
    }
    frmStatus->Retranslate([&](const QString& text) {
        const auto key = previous.constFind(text);
        return key == previous.cend() ? text : FStrings.GetAppString(*key);
    });
}

void TfrmMain::FitButtons()
{
    // The design sizes hold the English captions; a longer translation or a
    // skin's padding widens a button instead of cutting its caption.
    QPushButton* search = ui->btnSearchNow;
    const int centre = 244 + 137 / 2;
    const int width = std::max(137, search->sizeHint().width());
    search->setGeometry(centre - width / 2, 53, width, 24);

    int right = 773;
    for (auto [button, designWidth] :
         {std::pair{ui->btnClearAll, 75}, std::pair{ui->btnClearFinishedTask, 118},
          std::pair{ui->btnOption, 96}, std::pair{ui->btnResume, 70}, std::pair{ui->btnPause, 70}}) {
        const int w = std::max(designWidth, button->sizeHint().width());
        button->setGeometry(right - w, 6, w, 25);
        right -= w + 5;
    }
}

bool TfrmMain::DoSearch(const QString& keyword, int page)
{
    return FRouter->DoSearch(keyword, page);
}

void TfrmMain::AdvancedSearch()
{
    if (frmCenterView)
        FRouter->AdvancedSearch(frmCenterView->AdvancedSearchFields());
}

bool TfrmMain::DispatchUrlInfo(const TUrlInfo& aInfo)
{
    return FRouter->DispatchUrlInfo(aInfo);
}

void TfrmMain::SetPreviewPlayer(IPreviewPlayer* player)
{
    FRouter->SetPreviewPlayer(player);
}

IPreviewPlayer* TfrmMain::PreviewPlayer() const
{
    return FRouter->PreviewPlayer();
}

void TfrmMain::Download(const TUrlInfo& aInfo)
{
    FRouter->Download(aInfo);
}

std::optional<TSongRequest> TfrmMain::AskSongRequest(const TUrlInfo& info)
{
    TfrmPrepareDownload dialog(this);
    frmPrepareDownload = &dialog;
    dialog.SetInfo(info);
    const int result = dialog.exec();
    frmPrepareDownload = nullptr;
    if (result != QDialog::Accepted)
        return std::nullopt;
    return dialog.Request();
}

bool TfrmMain::AskBatchRequest(TBatchDownloadModel& model)
{
    TfrmBatchDownload dialog(model, this);
    return dialog.exec() == QDialog::Accepted;
}

bool TfrmMain::Confirm(const QString& key, const QStringList& args)
{
    return KTEngine->ShowMessageEx(key, args, 0, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, false) ==
           mrYes;
}

void TfrmMain::Warn(const QString& key, const QStringList& args)
{
    KTEngine->ShowMessageEx(key, args, 0, TMsgDlgType::mtWarning, mbOK, 0, false);
}

void TfrmMain::RunPageScript(const QString& code)
{
    if (frmCenterView)
        frmCenterView->RunPageScript(code);
}

void TfrmMain::SongQueued()
{
    if (frmDownloadList)
        frmDownloadList->RefreshList();
    if (GetSettings()->GetSettingBool(AppKey::ShowListWhenAddTask))
        ShowDownloadList(true);
}

void TfrmMain::ShowKeyword(const QString& keyword)
{
    if (frmSearchFrame)
        frmSearchFrame->SetKeyword(keyword);
}

void TfrmMain::actOptionExecute()
{
    TfrmSettings dialog(*FSession, this);
    frmSettings = &dialog;
    dialog.exec();
    frmSettings = nullptr;
    UpdateTaskCountStatus();
}

void TfrmMain::UpdateTaskCountStatus()
{
    if (frmDownloadList)
        frmDownloadList->UpdateTaskCountStatus();
}

void TfrmMain::RunRepeatAction(int aMode)
{
    ui->actRepeatOff->setChecked(aMode == 1);
    ui->actRepeatOne->setChecked(aMode == 2);
    ui->actRepeatAll->setChecked(aMode == 3);
    FRouter->SetRepeatMode(aMode);
}

const TNameValueList* TfrmMain::SearchResultList() const
{
    return frmCenterView ? frmCenterView->SearchResult() : nullptr;
}

TCurrentInfo& TfrmMain::CurrentInfo()
{
    return FSession->CurrentInfo();
}

void TfrmMain::SetStatusInfo(const QString& aText)
{
    FStatusIsTaskCount = false;
    if (frmStatus)
        frmStatus->SetStatusInfo(aText);
}

void TfrmMain::SetBackInfo()
{
    if (frmStatus)
        frmStatus->SetBackInfo();
}

void TfrmMain::ShowMessage(const QString& key)
{
    KTEngine->ShowMessageEx(key, {}, 0, TMsgDlgType::mtInformation, mbOK, 0, false);
}

// ------------------------------------------------------------------ download side

void TfrmMain::LoadTaskList()
{
    if (!frmDownloadList)
        return;
    // Unfinished tasks of the last run are resumed or removed as the user
    // answers; only then may a change replace the saved list.
    const bool unfinished = RestoreTaskList(*FSession);
    FAutosave->Start();
    FAutosave->Changed();
    if (unfinished && GetSettings()->GetSettingBool(AppKey::ShowListWhenAddTask))
        ShowDownloadList(true);
    frmDownloadList->RefreshList();
}

void TfrmMain::FollowSongEndings()
{
    FAutosave = new TTaskListAutosave(*FSession, 1000, 5000, this);
    connect(FAutosave, &TTaskListAutosave::Saved, this, [this](bool ok) {
        if (!ok)
            TaskListNotSaved(); // each failed try says so
    });
    connect(FAutosave, &TTaskListAutosave::SaveRecovered, this,
            [this] { SetStatusInfo(FStrings.GetAppString(QStringLiteral("Status.TaskListSaved"))); });
    FOutcomes = new TDownloadOutcomes(*FSession, TOutcomeParts::ForWindow(*FSession), this);
    connect(FOutcomes, &TDownloadOutcomes::Notify, this,
            [this](const QString& title, const QString& text, bool failed) {
                FMenus->Notify(title, text, failed);
            });
    // A song that could not be recorded is told in the status line, not by a
    // box that would stop the other songs' completion.
    connect(FOutcomes, &TDownloadOutcomes::ArchiveProblem, this, [this](const QString& error) {
        SetStatusInfo(
            FormatPlaceholders(FStrings.GetAppString(QStringLiteral("MsgBox.ArchiveDamaged")), {error}));
    });
    connect(FOutcomes, &TDownloadOutcomes::PlaylistProblem, this, [this](const QString& error) {
        SetStatusInfo(
            FormatPlaceholders(FStrings.GetAppString(QStringLiteral("Status.PlaylistNotWritten")), {error}));
    });
    FRouter = std::make_unique<TPageRouter>(*FSession, *FOutcomes->Archive(), *this, *this, FStrings);
    FRouter->SetPlaylists(&FOutcomes->Playlists());
    FFollow = new TFollowCheck(*FSession, *FOutcomes->Archive(), FOutcomes->Playlists(),
                               TFollowedLists::DefaultFileName(), this);
    connect(FFollow, &TFollowCheck::ListChecked, this, &TfrmMain::FollowedListChecked);
    connect(FFollow, &TFollowCheck::ListFailed, this, [this](const QString& address, const QString& why) {
        SetStatusInfo(
            FormatPlaceholders(FStrings.GetAppString(QStringLiteral("Status.FollowFailed")), {address, why}));
    });
    connect(FFollow, &TFollowCheck::Problem, this, [this](const QString& error) {
        SetStatusInfo(
            FormatPlaceholders(FStrings.GetAppString(QStringLiteral("MsgBox.FollowFailed")), {error}));
    });
}

void TfrmMain::FollowShownList()
{
    const TNameValueList* results = SearchResultList();
    const QString address = results ? results->Value(QStringLiteral("SearchKey")) : QString();
    TPrepareDownloadModel options;
    options.Load();
    TFollowedList list;
    list.Address = address;
    list.Folder = options.SaveTo();
    list.Bitrate = BitrateFromIndex(options.BitrateIndex());
    list.Pattern = options.Pattern();
    if (!PrepareSaveFolder(list.Folder)) {
        Warn(QStringLiteral("MsgBox.DirNotExists"), {});
        return;
    }
    QString error;
    if (!FFollow->Follow(list, &error)) {
        Warn(QStringLiteral("MsgBox.FollowFailed"), {error});
        return;
    }
    KTEngine->ShowMessageEx(QStringLiteral("MsgBox.FollowStarted"),
                            {address, QDir::toNativeSeparators(list.Folder)}, 0, TMsgDlgType::mtInformation,
                            mbOK, 0, false);
}

namespace {

// Entries a lost-songs question names; the rest are counted.
constexpr int KShownRemoved = 10;

} // namespace

void TfrmMain::FollowedListChecked(const QString& address, const QString& title, int queued,
                                   const QList<TFollowedEntry>& removed)
{
    const QString name = title.isEmpty() ? address : title;
    if (queued > 0) {
        SongQueued();
        SetStatusInfo(FormatPlaceholders(FStrings.GetAppString(QStringLiteral("Status.FollowQueued")),
                                         {name, QString::number(queued)}));
    }
    QStringList keys;
    QStringList lines;
    for (const TFollowedEntry& gone : removed) {
        if (gone.SavedPath.isEmpty() || !QFileInfo(gone.SavedPath).isFile())
            continue;
        keys.append(gone.Key);
        // The box is plain text; a long list is cut so that its buttons stay on the screen.
        if (lines.size() < KShownRemoved)
            lines.append(gone.Title + QLatin1String(" (") + QDir::toNativeSeparators(gone.SavedPath) +
                         QLatin1Char(')'));
    }
    if (keys.size() > lines.size())
        lines.append(QStringLiteral("… (+%1)").arg(keys.size() - lines.size()));
    if (keys.isEmpty()) {
        if (!removed.isEmpty())
            SetStatusInfo(FormatPlaceholders(FStrings.GetAppString(QStringLiteral("Status.FollowRemoved")),
                                             {name, QString::number(removed.size())}));
        return;
    }
    // From the event loop: the check ends inside the extractor's signal.
    QTimer::singleShot(0, this, [this, address, name, keys, lines] {
        if (Confirm(QStringLiteral("MsgBox.FollowRemoved"),
                    {QString::number(keys.size()), name, lines.join(QLatin1Char('\n'))}))
            FFollow->DeleteRemoved(address, keys);
    });
}

TTaskListAutosave* TfrmMain::Autosave() const
{
    return FAutosave;
}

void TfrmMain::TaskListNotSaved()
{
    const QString file = QDir::toNativeSeparators(FSession->TaskListFileName());
    SetStatusInfo(
        FormatPlaceholders(FStrings.GetAppString(QStringLiteral("Status.TaskListNotSaved")), {file}));
    if (FListSaveWarned)
        return;
    FListSaveWarned = true;
    // From the event loop: the write that failed may sit inside a task's event.
    QTimer::singleShot(0, this, [this, file] {
        KTEngine->ShowMessageEx(QStringLiteral("MsgBox.TaskListNotSaved"), {file}, 0, TMsgDlgType::mtWarning,
                                mbOK, 0, false);
    });
}

bool TfrmMain::ConfirmExitUnsaved()
{
    if (FSession->TaskCount() == 0 || FSession->SaveTaskList())
        return true;
    TaskListNotSaved();
    return KTEngine->ShowMessageEx(QStringLiteral("MsgBox.ExitUnsaved"),
                                   {QDir::toNativeSeparators(FSession->TaskListFileName())}, 0,
                                   TMsgDlgType::mtWarning, mbOK | mbCancel, 0, false) == mrOk;
}

void TfrmMain::ExitSequence()
{
    // No list write may race the session's own last one.
    FAutosave->Stop();
    FSession->Shutdown();
    Trace(QStringLiteral("Stop All"));
    Trace(QStringLiteral("Save download list"));
    Trace(QStringLiteral("Clear TempDir"));
}
