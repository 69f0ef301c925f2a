// The search and browse setting keys: name, type, reader. The patterns and
// category addresses ship in "const.dat"; the search history is the user's.
#pragma once

#include <QString>

namespace BrowseKey {

// Search result scraping (regular expressions): SearchScraper
inline const QString PatternEntry = QStringLiteral("Pattern.entry");
inline const QString PatternId = QStringLiteral("Pattern.id");
inline const QString PatternTitle = QStringLiteral("Pattern.title");
inline const QString PatternDuration = QStringLiteral("Pattern.duration");
inline const QString PatternPopularity = QStringLiteral("Pattern.popularity2");
inline const QString PatternPages = QStringLiteral("Pattern.pages");

// Categories
inline const QString CategoriesCount = QStringLiteral("categories_count"); // integer: CategoryPages
inline QString CategoryName(const QString& n) // "c_<n>_name", string: CategoryPages
{
    return QLatin1String("c_") + n + QLatin1String("_name");
}
inline QString CategoryURL(const QString& n) // "c_<n>_url", string: CategoryPages
{
    return QLatin1String("c_") + n + QLatin1String("_url");
}
inline const QString CategoryPatternEntry = QStringLiteral("c_pattern_entry");   // regex: CategoryPages
inline const QString CategoryPatternTitle = QStringLiteral("c_pattern_title");   // regex: CategoryPages
inline const QString CategoryPatternArtist = QStringLiteral("c_pattern_artist"); // regex: CategoryPages
inline const QString CategoryPages = QStringLiteral("c_pages");                  // integer: CategoryBrowser
inline const QString CategoryPageTitle = QStringLiteral("c_pagetitle");          // string: CategoryBrowser

// Searching through the external extractor: ExtractorPages, VideoSearch.
// "site" (or absent): the patterns above; "extractor": the template below,
// "{keyword}" replaced ("ytsearch20:{keyword}", or an http address).
inline const QString SearchProvider = QStringLiteral("SearchProvider");                    // string
inline const QString ExtractorSearchTemplate = QStringLiteral("Extractor.SearchTemplate"); // string
// The kind of search: "songs" (the default: the site's music search below) or
// "videos" (the template above).
inline const QString SiteSearchKind = QStringLiteral("Site.SearchKind");                           // string
inline const QString ExtractorSongSearchTemplate = QStringLiteral("Extractor.SongSearchTemplate"); // string
// The hot songs as a list the extractor reads while no hot songs page of the
// site ("URL.HomeURL") is set.
inline const QString HotSongsList = QStringLiteral("HotSongs.List"); // string
inline const QString HotSongsPage = QStringLiteral("URL.HomeURL");   // string
// The configured site's watch address (read by the resolver too): a pasted
// address of this form is the site's own video.
inline const QString WatchURL = QStringLiteral("WatchURL"); // string

// Search history: TSearchHistory
inline const QString KeywordCount = QStringLiteral("keywordCount"); // integer
inline QString Keyword(int i)                                       // "keyword<i>", string
{
    return QStringLiteral("keyword") + QString::number(i);
}

} // namespace BrowseKey
