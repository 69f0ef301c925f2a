#include "SiteOptions.h"

#include "AppSettingKeys.h"
#include "BrowseSettingKeys.h"
#include "FetchSettingKeys.h"
#include "KTSettings.h"
#include "Loudness.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString KExtractor = QStringLiteral("extractor");
const QString KSite = QStringLiteral("site");
const QString KSongs = QStringLiteral("songs");
const QString KVideos = QStringLiteral("videos");

bool Is(const QString& value, const QString& word)
{
    return value.trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

// The user's own value goes when it says what the constants say anyway.
void StoreUnlessConstant(const QString& key, const QString& value)
{
    TKTSettings* settings = GetSettings();
    // With the user's value gone, what is read is what the constants give.
    settings->RemoveSetting(key);
    if (settings->GetSettingString(key).trimmed().compare(value, Qt::CaseInsensitive) != 0)
        settings->SetSettingstring(key, value);
}

struct TChecked
{
    QString Key;
    QStringList Allowed;
};

} // namespace

TSiteOptions LoadSiteOptions()
{
    TKTSettings* settings = GetSettings();
    TSiteOptions options;
    // Anything but "extractor" searches the configured site, as the search does.
    options.Site = Is(settings->GetSettingString(BrowseKey::SearchProvider), KExtractor)
                       ? TSiteChoice::Extractor
                       : TSiteChoice::Configured;
    options.Kind = Is(settings->GetSettingString(BrowseKey::SiteSearchKind), KVideos) ? TSearchKind::Videos
                                                                                      : TSearchKind::Songs;
    options.CookiesFromBrowser = settings->GetSettingString(FetchKey::ExtractorCookiesFromBrowser).trimmed();
    return options;
}

void SaveSiteOptions(const TSiteOptions& options)
{
    StoreUnlessConstant(BrowseKey::SearchProvider,
                        options.Site == TSiteChoice::Extractor ? KExtractor : KSite);
    StoreUnlessConstant(BrowseKey::SiteSearchKind, options.Kind == TSearchKind::Videos ? KVideos : KSongs);
    const QString browser = options.CookiesFromBrowser.trimmed();
    if (browser.isEmpty())
        GetSettings()->RemoveSetting(FetchKey::ExtractorCookiesFromBrowser);
    else
        GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, browser);
}

QString ConfiguredSiteName()
{
    const QUrl url(GetSettings()->GetSettingString(QStringLiteral("SearchKeyURL")).trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

QStringList KnownBrowsers()
{
    return {QStringLiteral("firefox"), QStringLiteral("chromium"), QStringLiteral("chrome"),
            QStringLiteral("brave"),   QStringLiteral("vivaldi"),  QStringLiteral("opera"),
            QStringLiteral("edge")};
}

QStringList BrowsersWithProfiles(const QString& home, const QString& configHome)
{
    const QString config = configHome.isEmpty() ? QDir(home).filePath(QStringLiteral(".config")) : configHome;
    const QList<QPair<QString, QString>> folders{
        {QStringLiteral("firefox"), QDir(home).filePath(QStringLiteral(".mozilla/firefox"))},
        {QStringLiteral("chromium"), QDir(config).filePath(QStringLiteral("chromium"))},
        {QStringLiteral("chrome"), QDir(config).filePath(QStringLiteral("google-chrome"))},
        {QStringLiteral("brave"), QDir(config).filePath(QStringLiteral("BraveSoftware/Brave-Browser"))},
        {QStringLiteral("vivaldi"), QDir(config).filePath(QStringLiteral("vivaldi"))},
        {QStringLiteral("opera"), QDir(config).filePath(QStringLiteral("opera"))},
        {QStringLiteral("edge"), QDir(config).filePath(QStringLiteral("microsoft-edge"))},
    };
    QStringList found;
    for (const auto& [name, folder] : folders) {
        if (QFileInfo(folder).isDir())
            found.append(name);
    }
    return found;
}

std::optional<QString> SettingValueProblem(const QString& key, const QString& value)
{
    const QString given = value.trimmed();
    if (given.isEmpty())
        return std::nullopt;
    if (key.compare(FetchKey::ExtractorCookiesFromBrowser, Qt::CaseInsensitive) == 0) {
        // A profile may follow the name; the extractor's other switches may not.
        const QString name = given.section(QLatin1Char(':'), 0, 0).toLower();
        static const QRegularExpression profile(QStringLiteral("^[^\\x00-\\x1f]*$"));
        if (KnownBrowsers().contains(name) && profile.match(given).hasMatch())
            return std::nullopt;
        return QStringLiteral("%1 takes a browser, NAME or NAME:PROFILE, with NAME one of: %2 (empty: none)")
            .arg(FetchKey::ExtractorCookiesFromBrowser, KnownBrowsers().join(QLatin1String(", ")));
    }
    const QList<TChecked> checked{
        {BrowseKey::SearchProvider, {KSite, KExtractor}},
        {BrowseKey::SiteSearchKind, {KSongs, KVideos}},
        {AppKey::Loudness.Name,
         {LoudnessModeName(TLoudnessMode::Tag), LoudnessModeName(TLoudnessMode::Level),
          LoudnessModeName(TLoudnessMode::Off)}},
    };
    for (const TChecked& each : checked) {
        if (key.compare(each.Key, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& allowed : each.Allowed) {
            if (given.compare(allowed, Qt::CaseInsensitive) == 0)
                return std::nullopt;
        }
        return QStringLiteral("%1 takes one of: %2").arg(each.Key, each.Allowed.join(QLatin1String(", ")));
    }
    return std::nullopt;
}
