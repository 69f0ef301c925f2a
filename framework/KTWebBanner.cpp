#include "KTWebBanner.h"

#include "KTBannerAddress.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "KTWebPage.h"

#include <QChildEvent>
#include <QFile>

namespace {

// setContent's limit; a larger cached page is shown from its remote address.
constexpr qint64 kMaxCachedPage = 2 * 1000 * 1000;

} // namespace

TKTWebBanner::TKTWebBanner(QWidget* parent)
    : QWebEngineView(parent), FPage(new TKTWebPage(SitePageProfile(), this))
{
    setPage(FPage);
    // Banners come from the remote site: they never get local-file rights.
    FPage->SetRemoteContent(true);
    MakeEmbeddedView(this);
    installEventFilter(this);
    for (QObject* child : children())
        child->installEventFilter(this);
    FPage->OnBeforeNavigate = [this](const QUrl& url) {
        if (auto* engine = GetEngine();
            engine && engine->WebBeforeNavigate2(url.toString(QUrl::FullyEncoded)))
            return true;
        return OnUserBeforeNavigate2 && OnUserBeforeNavigate2(url);
    };
}

TKTWebBanner::~TKTWebBanner()
{
    if (auto* engine = qobject_cast<TKTEngine*>(GetEngine()); engine && !FCacheAddress.isEmpty())
        engine->DownloadtoCacheCancel(FCacheAddress);
}

bool TKTWebBanner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The widget that renders the page (and gets the input) comes later.
        if (watched == this)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        FPage->NoteUserInput();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void TKTWebBanner::Loaded()
{
    if (!FBannerName.isEmpty())
        UpdateBanner();
}

void TKTWebBanner::UpdateBanner()
{
    const TKTBannerAddress banner = TKTBannerAddress::Resolve(FBannerName, *GetSettings());
    FURL = banner.Address;
    const QUrl url = QUrl::fromUserInput(FURL);
    if (!banner.Remote.isEmpty() && FURL == banner.CacheFile) {
        // The cached copy shows under its remote address, so that its scripts
        // have the remote page's rights, not those of a local file.
        QFile cache(FURL);
        const QUrl remote(banner.Remote);
        if (cache.size() <= kMaxCachedPage && cache.open(QIODevice::ReadOnly))
            FPage->ShowCachedContent(cache.readAll(), remote);
        else if (remote.isValid())
            FPage->LoadOwn(remote);
    } else if (url.isValid()) {
        FPage->LoadOwn(url);
    }
    if (!banner.NeedsDownload)
        return;
    if (auto* engine = qobject_cast<TKTEngine*>(GetEngine())) {
        if (!FCacheAddress.isEmpty())
            engine->DownloadtoCacheCancel(FCacheAddress);
        engine->DownloadtoCache(banner.Remote, banner.CacheFile);
        FCacheAddress = banner.Remote;
    }
}
