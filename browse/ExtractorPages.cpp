#include "ExtractorPages.h"

#include "BrowseSettingKeys.h"
#include "ExtractorAnswer.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "SearchScraper.h"
#include "SongTitle.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString OneLine(QString text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    return text.replace(breaks, QStringLiteral(" "));
}

// Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05". GetRuntimeLong
// relies on this two-part form to get the seconds back.
QString Duration(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TLinkList ParseLinks(const QString& text)
{
    TLinkList links;
    // Splitting on runs of either line-break character handles both common line endings and drops
    // blank lines.
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        (IsWebAddress(line) ? links.Accepted : links.Refused).append(line);
    }
    return links;
}

QList<QStringList> AddressRuns(const QStringList& addresses, int maxCount, qsizetype maxBytes)
{
    QList<QStringList> runs;
    qsizetype bytes = 0;
    for (const QString& address : addresses) {
        const qsizetype size = address.toUtf8().size() + 1;
        if (runs.isEmpty() || runs.last().size() >= maxCount || bytes + size > maxBytes) {
            runs.append(QStringList());
            bytes = 0;
        }
        runs.last().append(address);
        bytes += size;
    }
    return runs;
}

bool SearchViaExtractor()
{
    return GetSettings()
               ->GetSettingString(BrowseKey::SearchProvider)
               .trimmed()
               .compare(QLatin1String("extractor"), Qt::CaseInsensitive) == 0;
}

QString ConfiguredSearchTemplate()
{
    TKTSettings* settings = GetSettings();
    const QString videos = settings->GetSettingString(BrowseKey::ExtractorSearchTemplate);
    if (settings->GetSettingString(BrowseKey::SiteSearchKind)
            .trimmed()
            .compare(QLatin1String("videos"), Qt::CaseInsensitive) == 0)
        return videos;
    const QString songs = settings->GetSettingString(BrowseKey::ExtractorSongSearchTemplate);
    return songs.trimmed().isEmpty() ? videos : songs;
}

TExtractorQuery ExtractorSearchQuery(const QString& searchTemplate, const QString& keyword, int page)
{
    TExtractorQuery query;
    const QString marker = QStringLiteral("{keyword}");
    if (!searchTemplate.contains(marker) || keyword.isEmpty())
        return query;
    // Pages below 1 count as page 1, so First never falls below 1, which matters because 0 would
    // ask for the whole list.
    page = std::max(page, 1);
    QString address = searchTemplate;
    // The marker is swapped for a plain letter just for this test, so its braces cannot influence
    // whether the template counts as a web address.
    if (IsWebAddress(QString(searchTemplate).replace(marker, QStringLiteral("x")))) {
        address.replace(marker, QString::fromLatin1(QUrl::toPercentEncoding(keyword)));
    } else {
        // "ytsearch20:{keyword}": enough results for this page, then the slice.
        static const QRegularExpression prefix(QStringLiteral("^([A-Za-z0-9_]*search)(\\d*|all):"));
        const QRegularExpressionMatch match = prefix.match(address);
        // For page 2 a prefix "ytsearch5:" becomes "ytsearch40:", and the slice below is items 21
        // to 40. A prefix without a number gets one too, while "all" is left alone since it
        // already covers every page.
        if (match.hasMatch() && match.captured(2) != QLatin1String("all"))
            address.replace(0, match.capturedLength(0),
                            match.captured(1) + QString::number(page * KExtractorPageSize) +
                                QLatin1Char(':'));
        // Put in only after the prefix was rewritten, so a keyword that looks like such a prefix
        // is not changed.
        address.replace(marker, keyword);
    }
    query.Addresses = QStringList{address};
    query.First = (page - 1) * KExtractorPageSize + 1;
    query.Last = page * KExtractorPageSize;
    return query;
}

QStringList LinksOfKeyword(const QString& keyword)
{
    const QStringList parts = keyword.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // One part that is not an address makes the whole keyword an ordinary search text.
    for (const QString& part : parts) {
        if (!IsWebAddress(part))
            return {};
    }
    return parts;
}

QString SiteVideoId(const QString& url, const QString& watchURL)
{
    if (watchURL.isEmpty() || !url.startsWith(watchURL, Qt::CaseInsensitive))
        return QString();
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // Whatever follows the watch address must be an identifier and nothing else. With a further
    // parameter behind it the result is empty, and the caller then keeps the full address as the
    // ID.
    const QString rest = url.mid(watchURL.size());
    return id.match(rest).hasMatch() ? rest : QString();
}

QList<TExtractorEntry> PageSlice(const QList<TExtractorEntry>& answered, int page)
{
    if (answered.size() <= KExtractorPageSize)
        return answered;
    const qsizetype first = qsizetype(std::max(page, 1) - 1) * KExtractorPageSize;
    return first < answered.size() ? answered.mid(first, KExtractorPageSize) : QList<TExtractorEntry>();
}

void AppendExtractorEntries(const TExtractorList& extracted, int page, const QString& watchURL,
                            TNameValueList& list)
{
    int i = 0;
    for (const TExtractorEntry& entry : extracted.Entries) {
        const QString n = QString::number(i++);
        const QString siteId = SiteVideoId(entry.URL, watchURL);
        list.Add(QLatin1String("ID") + n + QLatin1Char('=') + (siteId.isEmpty() ? entry.URL : siteId));
        // Lines are single lines: a title cannot add a line of its own.
        QString title = entry.Title;
        title.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
        list.Add(QLatin1String("TITLE") + n + QLatin1Char('=') + title);
        list.Add(QLatin1String("DURATION") + n + QLatin1Char('=') + Duration(entry.Duration));
        list.Add(QLatin1String("POPULARITY") + n + QLatin1Char('=') +
                 (entry.ViewCount >= 0 ? QString::number(PopularityFromCount(
                                             QString::number(std::min<qint64>(entry.ViewCount, 2147483647))))
                                       : QStringLiteral("4.0")));
        if (!entry.Artist.isEmpty())
            list.Add(QLatin1String("ARTIST") + n + QLatin1Char('=') +
                     QString(entry.Artist)
                         .replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" ")));
        if (!entry.Thumbnail.isEmpty())
            list.Add(QLatin1String("THUMBNAIL") + n + QLatin1Char('=') + entry.Thumbnail);
        const TSongName song =
            SongNameOf(entry.Track, entry.TrackArtist,
                       entry.VideoTitle.isEmpty() ? entry.Title : entry.VideoTitle, entry.Uploader);
        list.Add(QLatin1String("SONGARTIST") + n + QLatin1Char('=') + OneLine(song.Artist));
        list.Add(QLatin1String("SONGTITLE") + n + QLatin1Char('=') + OneLine(song.Title));
        if (!entry.Album.isEmpty())
            list.Add(QLatin1String("ALBUM") + n + QLatin1Char('=') + OneLine(entry.Album));
        if (entry.ReleaseYear > 0)
            list.Add(QLatin1String("YEAR") + n + QLatin1Char('=') + QString::number(entry.ReleaseYear));
        if (entry.PlaylistIndex > 0)
            list.Add(QLatin1String("INDEX") + n + QLatin1Char('=') + QString::number(entry.PlaylistIndex));
    }
    if (extracted.Playlist) {
        list.Add(QLatin1String("LISTTITLE=") + OneLine(extracted.Title));
        if (extracted.Count > 0)
            list.Add(QLatin1String("LISTCOUNT=") + QString::number(extracted.Count));
    }
    const bool full = extracted.Entries.size() >= KExtractorPageSize;
    const int last = std::max(page, 1) + (full ? 1 : 0);
    if (last > 1) {
        for (int k = 0; k < last; ++k)
            list.Add(QLatin1String("PAGE") + QString::number(k) + QLatin1Char('=') + QString::number(k + 1));
    }
}

TListedSong ListedSongOf(const TNameValueList& list, int index)
{
    const QString n = QString::number(index);
    TListedSong song;
    if (list.IndexOfName(QLatin1String("SONGTITLE") + n) >= 0) {
        song.Artist = list.Value(QLatin1String("SONGARTIST") + n);
        song.Title = list.Value(QLatin1String("SONGTITLE") + n);
        song.Album = list.Value(QLatin1String("ALBUM") + n);
        song.Year = list.Value(QLatin1String("YEAR") + n);
        song.Index = std::max(StrToIntDefault(list.Value(QLatin1String("INDEX") + n), 0), 0);
    }
    return song;
}

QString ListTitleOf(const TNameValueList& list)
{
    return list.Value(QStringLiteral("LISTTITLE"));
}

int ListCountOf(const TNameValueList& list)
{
    return std::max(StrToIntDefault(list.Value(QStringLiteral("LISTCOUNT")), 0), 0);
}
