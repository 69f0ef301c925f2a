#include "CenterView.h"

#include "AppStrings.h"
#include "CategoryPages.h"
#include "KTDebugLog.h"
#include "KTEngineCore.h"
#include "KTGeneratedPage.h"
#include "KTUtils.h"
#include "KTWebPage.h"
#include "PageCommand.h"
#include "PageSkin.h"
#include "PageWords.h"
#include "uMDDef.h"

#include "KTForm.h"

#include "ui_CenterView.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QWebEngineSettings>

TfrmCenterView::TfrmCenterView(TCurrentInfo& currentInfo, const IAppStrings& strings,
                               const QString& programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmCenterView>()), FCurrentInfo(currentInfo),
      FProgramDir(programDir), FSearch(currentInfo, *this, strings, programDir),
      FCategories(*this, strings, programDir)
{
    ui->setupUi(this);
    AttachFormTranslator(this);
    SetupView(ui->wbMain);
    ui->cbbEdition->setCurrentIndex(0);
    for (QLineEdit* edit : {ui->edtArtist, ui->edtTitle, ui->edtAlbum})
        connect(edit, &QLineEdit::returnPressed, this, &TfrmCenterView::AdvancedSearchRequested);
    ui->cbbEdition->installEventFilter(this);
    connect(ui->btnAdvSearch, &QPushButton::clicked, this, &TfrmCenterView::AdvancedSearchRequested);
    ui->pcMain->setCurrentIndex(int(TCenterPage::Result));
    // The program's own pages take the skin's colours; the hot songs page is the site's.
    connect(ui->wbMain, &QWebEngineView::loadFinished, this, [this] { ApplySkinToPage(ui->wbMain); });
}

TfrmCenterView::~TfrmCenterView() = default;

void TfrmCenterView::ApplySkinToPage(QWebEngineView* view)
{
    // The built-in look is the pages' own; a skin lends them its colours.
    const QString css =
        qApp->styleSheet().isEmpty() ? QString() : TPageSkin::FromPalette(palette()).StyleSheet();
    view->page()->runJavaScript(
        QStringLiteral(
            "(function(css){var s=document.getElementById('tw-skin');"
            "if(!css){if(s)s.remove();return;}"
            "if(!s){s=document.createElement('style');s.id='tw-skin';document.head.appendChild(s);}"
            "s.textContent=css;})(%1);")
            .arg(css.isEmpty() ? QStringLiteral("''") : QLatin1Char('"') + css + QLatin1Char('"')));
}

void TfrmCenterView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        for (QWebEngineView* view : {ui->wbMain, FCategory})
            if (view)
                ApplySkinToPage(view);
}

QWebEngineView* TfrmCenterView::MakeView(const QString& name, QWidget* page, QWebEngineProfile* profile)
{
    auto* view = new QWebEngineView(page);
    view->setObjectName(name);
    page->layout()->addWidget(view);
    SetupView(view, profile);
    // The page may be on screen already: a child added later is not shown with it.
    view->show();
    return view;
}

QWebEngineView* TfrmCenterView::wbHome()
{
    if (!FHome) {
        // The hot songs are the site's own page, scripts and all: its commands
        // count only when the user clicks them, and it is kept out of the
        // renderer of the program's pages.
        FHome = MakeView(QStringLiteral("wbHome"), ui->tsHome, SitePageProfile());
        static_cast<TKTWebPage*>(FHome->page())->SetCommandsNeedClick(true);
        WatchUserInput(FHome);
    }
    return FHome;
}

QWebEngineView* TfrmCenterView::wbCategory()
{
    if (!FCategory) {
        FCategory = MakeView(QStringLiteral("wbCategory"), ui->tsCategory);
        connect(FCategory, &QWebEngineView::loadFinished, this, [this] { ApplySkinToPage(FCategory); });
    }
    return FCategory;
}

void TfrmCenterView::SetupView(QWebEngineView* view, QWebEngineProfile* profile)
{
    auto* page = profile ? new TKTWebPage(profile, view) : new TKTWebPage(view);
    page->OnBeforeNavigate = [this](const QUrl& url) { return wbMainBeforeNavigate2(url); };
    view->setPage(page);
    MakeEmbeddedView(view);
    // These views show pages built from remote text: no reach into local files.
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    view->installEventFilter(this);
    if (QWidget* proxy = view->focusProxy())
        proxy->installEventFilter(this);
}

bool TfrmCenterView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The view's render widget arrives later; it is where keys go.
        if (auto* view = qobject_cast<QWebEngineView*>(watched))
            if (QWidget* proxy = view->focusProxy())
                proxy->installEventFilter(this);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ui->cbbEdition) {
            if (event->type() == QEvent::KeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                emit AdvancedSearchRequested();
                return true;
            }
        } else if (key == Qt::Key_Backspace || key == Qt::Key_F5) {
            // Pages are not navigated back or reloaded from the keyboard.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmCenterView::wbMainBeforeNavigate2(const QUrl& url)
{
    const QString address = QString::fromLatin1(url.toEncoded());
    const TPageCommand command = ParsePageCommand(address, FCurrentInfo);
    switch (command.Kind) {
    case TPageCommandKind::NotCommand:
        return false;
    case TPageCommandKind::OpenCategory:
        OpenCategory(command.CategoryId, command.CategoryPage);
        return true;
    case TPageCommandKind::ShowCategory:
        ShowCategory();
        return true;
    case TPageCommandKind::DownloadAll:
        if (OnDownloadAll)
            OnDownloadAll();
        return true;
    case TPageCommandKind::FollowList:
        if (OnFollowList)
            OnFollowList();
        return true;
    case TPageCommandKind::Dispatch:
        break;
    }
    // An unknown command is not ours: the page is left to fail on it.
    return OnDispatch ? OnDispatch(command.Info) : false;
}

void TfrmCenterView::ShowResult()
{
    SetActivePage(int(TCenterPage::Result));
}

void TfrmCenterView::ShowAdvSearch()
{
    SetActivePage(int(TCenterPage::Adv));
}

void TfrmCenterView::ShowLoading()
{
    ui->wbMain->load(
        QUrl::fromLocalFile(PageFileWithWords(LoadingPagePath(FProgramDir), TBuiltInAppStrings())));
}

void TfrmCenterView::ShowWelcome()
{
    SetActivePage(int(TCenterPage::Result));
    QUrl url = QUrl::fromLocalFile(PageFileWithWords(
        LanguagePagePath(QStringLiteral("Tpl.WelcomeFile"), FProgramDir), TBuiltInAppStrings()));
    url.setQuery(NamedUrl(QStringLiteral("InfoURL")) + CacheBreaker(), QUrl::TolerantMode);
    ui->wbMain->load(url);
}

void TfrmCenterView::ShowHotSongs()
{
    if (const QString list = HotSongsExtractorList(); !list.isEmpty() && OnExtractorList) {
        // Built here from the list with the result template, never a remote page.
        OnExtractorList(list, TBuiltInAppStrings().GetAppString(QStringLiteral("Text.HotSongs")), 1);
        return;
    }
    SetActivePage(int(TCenterPage::Home));
    QWebEngineView* view = wbHome();
    const QString address = NamedUrl(QStringLiteral("HomeURL"));
    if (address.isEmpty())
        return;
    view->load(QUrl(address + QLatin1Char('#') + NamedUrl(QStringLiteral("InfoURL")) + CacheBreaker()));
}

void TfrmCenterView::ShowSearch(const QString& aKeyword, int aPage)
{
    FSearch.ShowSearch(aKeyword, aPage);
}

void TfrmCenterView::ShowCategory()
{
    FCategories.ShowCategory();
}

void TfrmCenterView::OpenCategory(const QString& CATEGORYID, const QString& CATEGORYPAGE)
{
    FCategories.OpenCategory(CATEGORYID, CATEGORYPAGE);
}

void TfrmCenterView::SetActivePage(int aPage)
{
    if (aPage < 0 || aPage >= ui->pcMain->count() || ui->pcMain->currentIndex() == aPage)
        return;
    ui->pcMain->setCurrentIndex(aPage);
    emit PageChanged(ui->pcMain);
}

void TfrmCenterView::SetActivePage(TCenterPage page)
{
    SetActivePage(int(page));
}

int TfrmCenterView::ActivePage() const
{
    return ui->pcMain->currentIndex();
}

void TfrmCenterView::SetPageVisible(bool aVisible, int aPage)
{
    if (aPage >= 0 && aPage < 4)
        FPageVisible[aPage] = aVisible;
}

bool TfrmCenterView::PageVisible(int aPage) const
{
    return aPage >= 0 && aPage < 4 && FPageVisible[aPage];
}

void TfrmCenterView::RunPageScript(const QString& code)
{
    // A failing script reports nothing back: the callback-less call ignores errors.
    if (ui->wbMain->page())
        ui->wbMain->page()->runJavaScript(code);
}

void TfrmCenterView::ShowResultHtml(const QString& html)
{
    ShowGenerated(ui->wbMain, html);
}

void TfrmCenterView::ShowGenerated(QWebEngineView* view, const QString& html)
{
    QString why;
    if (!GeneratedPage::Show(view, html, PagesBase(), &why)) {
        KTDebugLog::Log(QStringLiteral("A large page cannot be shown: ") + why, QStringLiteral("CenterView"));
        view->setHtml(html, PagesBase());
    }
}

void TfrmCenterView::ShowCategoryLoading()
{
    wbCategory()->load(
        QUrl::fromLocalFile(PageFileWithWords(LoadingPagePath(FProgramDir), TBuiltInAppStrings())));
}

void TfrmCenterView::ShowCategoryHtml(const QString& html)
{
    ShowGenerated(wbCategory(), html);
}

QStackedWidget* TfrmCenterView::pcMain() const
{
    return ui->pcMain;
}

QWebEngineView* TfrmCenterView::wbMain() const
{
    return ui->wbMain;
}

TAdvancedSearchFields TfrmCenterView::AdvancedSearchFields() const
{
    TAdvancedSearchFields fields;
    fields.Artist = ui->edtArtist->text();
    fields.Title = ui->edtTitle->text();
    fields.Album = ui->edtAlbum->text();
    fields.EditionIndex = ui->cbbEdition->currentIndex();
    fields.EditionText = ui->cbbEdition->currentText();
    return fields;
}

QUrl TfrmCenterView::PagesBase() const
{
    // Relative pictures of the generated pages resolve in the program's res/ folder.
    return QUrl::fromLocalFile(IncludeBackslash(JoinPath(FProgramDir, QStringLiteral("res"))));
}

QString TfrmCenterView::NamedUrl(const QString& name) const
{
    TKTEngineCore* engine = GetEngine();
    return engine ? engine->GetURL(name, false) : QString();
}

QString TfrmCenterView::CacheBreaker()
{
    return QLatin1Char('?') + QString::number(QRandomGenerator::global()->bounded(10000, 99999));
}
