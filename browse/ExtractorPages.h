// What the result page needs from the external extractor: the address and
// slice to ask for (a pasted link, a search by template), and the extractor's
// list turned into the lines of the search result list.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TNameValueList;
struct TExtractorEntry;
struct TExtractorList;

// Rows per result page of the extractor.
inline constexpr int KExtractorPageSize = 20;

struct TExtractorQuery
{
    QStringList Addresses; // after "--" on the extractor's command line
    int First = 0;         // 1-based items of the list; 0: all
    int Last = 0;
};

// Addresses typed, pasted or dropped, one a line: the http(s) ones, and the
// rest (options, script, local files), which are never used.
struct TLinkList
{
    QStringList Accepted;
    QStringList Refused;
};
TLinkList ParseLinks(const QString& text);

// Addresses one extractor run takes at most: the system refuses to start a
// program whose arguments pass about 2 MB, and one run has one time limit.
inline constexpr int KMaxAddressesPerRun = 100;
inline constexpr qsizetype KMaxAddressBytesPerRun = 64 * 1024;
// The addresses cut into consecutive runs of at most maxCount addresses and
// maxBytes of their UTF-8 text (an address longer than that alone in its run).
QList<QStringList> AddressRuns(const QStringList& addresses, int maxCount = KMaxAddressesPerRun,
                               qsizetype maxBytes = KMaxAddressBytesPerRun);

// "SearchProvider" is "extractor" (else the site's search patterns).
bool SearchViaExtractor();

// The search template of the kind of search chosen ("Site.SearchKind"):
// "videos" reads "Extractor.SearchTemplate", anything else the songs template
// ("Extractor.SongSearchTemplate"), or the videos one while that is empty.
QString ConfiguredSearchTemplate();

// The query for page `page` of a search through "Extractor.SearchTemplate":
// "{keyword}" replaced by the keyword (percent-encoded when the template is an
// http(s) address); a "...searchN:" prefix asks for as many results as the
// page needs. Empty Address when the template is empty or has no "{keyword}".
TExtractorQuery ExtractorSearchQuery(const QString& searchTemplate, const QString& keyword, int page);
// The addresses of a keyword made only of http(s) addresses (separated by
// spaces); empty otherwise.
QStringList LinksOfKeyword(const QString& keyword);

// The identifier of a video of the configured site when url is its watch
// address ("WatchURL" followed by an identifier); else empty.
QString SiteVideoId(const QString& url, const QString& watchURL);

// The entries of page `page` of one address's answer. An extractor that
// honoured --playlist-items answered that page only; one that ignored it
// answered more than a page, and its page is cut from the whole list.
QList<TExtractorEntry> PageSlice(const QList<TExtractorEntry>& answered, int page);

// Appends "ID"+i (the entry's address, or the site's identifier for the
// site's own watch addresses), "TITLE"+i, "DURATION"+i ("m:ss"),
// "POPULARITY"+i, "ARTIST"+i, "THUMBNAIL"+i, and "PAGE"+k for pages 1 to page
// (and page + 1 when this page was full).
// With them, the song each entry is ("SONGARTIST"+i, "SONGTITLE"+i, "ALBUM"+i,
// "YEAR"+i, "INDEX"+i: the catalogue's fields, else the reading of the title)
// and, for a playlist's answer, "LISTTITLE" and "LISTCOUNT".
void AppendExtractorEntries(const TExtractorList& extracted, int page, const QString& watchURL,
                            TNameValueList& list);

// A result row's song as a download names it.
struct TListedSong
{
    QString Artist; // empty: not known
    QString Title;  // plain text
    QString Album;
    QString Year;
    int Index = 0; // its place in the list it belongs to, 1-based; 0: not known
};
// The song of entry index as the rows AppendExtractorEntries wrote give it;
// no title for rows without them (the site's own pages give a title only).
TListedSong ListedSongOf(const TNameValueList& list, int index);
// A playlist's name and length as its answer gave them; empty and 0 for a search.
QString ListTitleOf(const TNameValueList& list);
int ListCountOf(const TNameValueList& list);
