/*
 * Picks the page a banner shows at once and the page to fetch for later. Resolve tries the
 * settings ending in "A" before the plain ones and prefers a cached copy to a local page.
 * CacheFileFor gives reader and downloader the same file name for an address.
 */
#include "KTBannerAddress.h"

#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTUtils.h"

#include <QFileInfo>

QString TKTBannerAddress::CacheFileFor(const QString& remote, const QString& userDataPath)
{
    QString name = remote;
    // "x/a?b=1" becomes "x_a_b_1" before SafeFileName sees it.
    for (const QChar c : QStringLiteral("/:\\?&="))
        name.replace(c, QLatin1Char('_'));
    return userDataPath + QLatin1String("Banners/") + SafeFileName(name);
}

TKTBannerAddress TKTBannerAddress::Resolve(const QString& bannerName, TKTSettings& settings)
{
    const QString prefix = KTKey::BannerPrefix + bannerName;
    // The last character of the path is dropped, so the path must not be empty.
    const QString programDir = settings.ConstDataPath().chopped(1);
    auto setting = [&](const char* suffix) {
        return settings.GetSettingString(prefix + QLatin1String(suffix));
    };
    auto local = [&](const char* suffix) {
        QString address = setting(suffix);
        return address.replace(QLatin1String("%exepath%"), programDir, Qt::CaseInsensitive);
    };
    auto cached = [&](const QString& remote) {
        const QString file = CacheFileFor(remote, settings.UserDataPath());
        return !remote.isEmpty() && QFileInfo::exists(file) ? file : QString();
    };

    TKTBannerAddress banner;
    banner.Remote = setting(".RemoteURLA");
    banner.Address = cached(banner.Remote);
    if (banner.Address.isEmpty())
        banner.Address = local(".URLA");
    // The plain remote address counts only when the first is empty, but its cached copy then
    // replaces even a local page found above.
    if (banner.Remote.isEmpty()) {
        banner.Remote = setting(".RemoteURL");
        if (const QString file = cached(banner.Remote); !file.isEmpty())
            banner.Address = file;
    }
    if (banner.Address.isEmpty())
        banner.Address = local(".URL");
    if (!banner.Remote.isEmpty()) {
        banner.CacheFile = CacheFileFor(banner.Remote, settings.UserDataPath());
        // A banner already showing its cached copy needs no download.
        banner.NeedsDownload = banner.Address != banner.CacheFile;
    }
    return banner;
}
