#include "KTWebPage.h"

#include "KTDebugLog.h"
#include "KTStartTrace.h"

#include <QAction>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <utility>

namespace {

const QByteArray kSchemes[] = {QByteArrayLiteral("xmd"), QByteArrayLiteral("dorn")};
// A navigation this soon after the user's press counts as the user's.
constexpr qint64 kUserInputWindowMs = 2000;

// Passes the user's presses on a view and its render widget to its page.
class TUserInputWatch : public QObject
{
public:
    explicit TUserInputWatch(QWebEngineView* view) : QObject(view), FView(view)
    {
        view->installEventFilter(this);
        for (QObject* child : view->children())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == FView)
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
            if (auto* page = qobject_cast<TKTWebPage*>(FView->page()))
                page->NoteUserInput();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWebEngineView* FView;
};

// Never serves anything: command links are handled before they load.
class TCommandSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

} // namespace

void RegisterProgramUrlSchemes()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    for (const QByteArray& name : kSchemes) {
        if (QWebEngineUrlScheme::schemeByName(name).name() == name)
            continue;
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // Not a local scheme: remote pages (the hot songs, a banner) must be able to follow command links
        // too; the links never load anything, the page object takes them first.
        scheme.setFlags({});
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void InstallProgramSchemeHandlers(QWebEngineProfile* profile)
{
    for (const QByteArray& name : kSchemes)
        if (!profile->urlSchemeHandler(name))
            profile->installUrlSchemeHandler(name, new TCommandSchemeHandler(profile));
}

QWebEngineProfile* SitePageProfile()
{
    // Kept on disk like the default profile, so the site's page keeps its
    // cookies and cache from run to run as it did there.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("SitePages"), QCoreApplication::instance());
        InstallProgramSchemeHandlers(profile);
    }
    return profile;
}

bool IsProgramUrlScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("xmd"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("dorn"), Qt::CaseInsensitive) == 0;
}

void MakeEmbeddedView(QWebEngineView* view)
{
    view->setContextMenuPolicy(Qt::NoContextMenu);
    for (const auto action : {QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload,
                              QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::OpenLinkInNewWindow,
                              QWebEnginePage::OpenLinkInNewTab})
        view->pageAction(action)->setEnabled(false);
}

void WatchUserInput(QWebEngineView* view)
{
    new TUserInputWatch(view);
}

TKTWebPage::TKTWebPage(QObject* parent) : TKTWebPage(QWebEngineProfile::defaultProfile(), parent) {}

TKTWebPage::TKTWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    InstallProgramSchemeHandlers(profile);
    if (KTStartTrace::IsActive())
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            KTStartTrace::Mark((ok ? QStringLiteral("loaded ") : QStringLiteral("failed ")) +
                               url().toString(QUrl::RemoveQuery).left(120));
        });
}

void TKTWebPage::SetRemoteContent(bool value)
{
    FRemoteContent = value;
    FCommandsNeedClick = FCommandsNeedClick || value;
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !value);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, !value);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !value);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
}

void TKTWebPage::ShowCachedContent(const QByteArray& html, const QUrl& remoteBase)
{
    FOwnLoadPending = true;
    setContent(html, QStringLiteral("text/html"), remoteBase);
}

void TKTWebPage::LoadOwn(const QUrl& url)
{
    FOwnLoadPending = true;
    load(url);
}

void TKTWebPage::NoteUserInput()
{
    FLastUserInput = QDateTime::currentMSecsSinceEpoch();
}

bool TKTWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // A frame inside a page (an advertisement, say) cannot issue commands.
    if (IsProgramUrlScheme(url) && !isMainFrame)
        return false;
    if (IsProgramUrlScheme(url) && FCommandsNeedClick) {
        // Each input allows one command: a script that keeps navigating gets
        // nothing from the user's next click elsewhere on the page.
        const bool byUser = QDateTime::currentMSecsSinceEpoch() - FLastUserInput < kUserInputWindowMs;
        if (type != NavigationTypeLinkClicked || !byUser) {
            KTDebugLog::Log(QStringLiteral("Command without a click refused: ") + url.toString(),
                            QStringLiteral("WebPage"));
            emit CommandRefused(url);
            return false;
        }
        FLastUserInput = 0;
    }
    if (OnBeforeNavigate && OnBeforeNavigate(url))
        return false;
    if (FRemoteContent && isMainFrame) {
        if (std::exchange(FOwnLoadPending, false) || type == NavigationTypeTyped)
            return true;
        // The page may not take itself elsewhere; a link the user just clicked
        // opens in the desktop's browser, where it has no access to the program.
        const bool byUser = QDateTime::currentMSecsSinceEpoch() - FLastUserInput < kUserInputWindowMs;
        const QString scheme = url.scheme().toLower();
        if (type == NavigationTypeLinkClicked && byUser &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            QDesktopServices::openUrl(url);
        return false;
    }
    if (FRemoteContent && url.isLocalFile())
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
