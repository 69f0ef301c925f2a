#include "KTWebPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

const QByteArray kSchemes[] = {QByteArrayLiteral("xmd"), QByteArrayLiteral("dorn")};

// Never serves anything: command links are handled before they load.
class TCommandSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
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
        // Not a local scheme: remote pages (the hot songs, a banner) must be able to follow command links too;
        // the links never load anything, the page object takes them first.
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

TKTWebPage::TKTWebPage(QObject* parent) : QWebEnginePage(parent)
{
    InstallProgramSchemeHandlers(profile());
}

bool TKTWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // A frame inside a page (an advertisement, say) cannot issue commands.
    if (IsProgramUrlScheme(url) && !isMainFrame)
        return false;
    if (OnBeforeNavigate && OnBeforeNavigate(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
