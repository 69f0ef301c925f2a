// Where a named web banner shows from: a cached copy of its remote page when
// one was fetched before, else its local fallback page; and which remote page
// to fetch into the cache for the next time.
#pragma once

#include <QString>

class TKTSettings;

struct TKTBannerAddress
{
    QString Address;   // what the banner shows now
    QString Remote;    // the remote page for the cache, empty for none
    QString CacheFile; // where Remote is cached
    bool NeedsDownload = false;

    static TKTBannerAddress Resolve(const QString& bannerName, TKTSettings& settings);
    // "Banners" below the user data folder, the address with / : \ ? & = made "_".
    static QString CacheFileFor(const QString& remote, const QString& userDataPath);
};
