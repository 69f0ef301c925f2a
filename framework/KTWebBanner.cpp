#include "KTWebBanner.h"

#include "KTBannerAddress.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "KTWebPage.h"

TKTWebBanner::TKTWebBanner(QWidget* parent) : QWebEngineView(parent), FPage(new TKTWebPage(this))
{
    setPage(FPage);
    MakeEmbeddedView(this);
    FPage->OnBeforeNavigate = [this](const QUrl& url) {
        if (auto* engine = GetEngine(); engine && engine->WebBeforeNavigate2(url.toString(QUrl::FullyEncoded)))
            return true;
        return OnUserBeforeNavigate2 && OnUserBeforeNavigate2(url);
    };
}

TKTWebBanner::~TKTWebBanner()
{
    if (auto* engine = qobject_cast<TKTEngine*>(GetEngine()); engine && !FCacheAddress.isEmpty())
        engine->DownloadtoCacheCancel(FCacheAddress);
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
    if (url.isValid())
        load(url);
    if (!banner.NeedsDownload)
        return;
    if (auto* engine = qobject_cast<TKTEngine*>(GetEngine())) {
        if (!FCacheAddress.isEmpty())
            engine->DownloadtoCacheCancel(FCacheAddress);
        engine->DownloadtoCache(banner.Remote, banner.CacheFile);
        FCacheAddress = banner.Remote;
    }
}
