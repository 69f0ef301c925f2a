#include "ExtractorAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString Text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString().trimmed();
    // An id may arrive as a JSON number. 1234567 gives "1234567", where QString::number on the
    // double, with its six significant digits, would give "1.23457e+06". Below 1e15 the cast to
    // qint64 is in range and the double still holds whole numbers exactly.
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    return QString();
}

double Number(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Takes a number or a numeric string, so 212.5 and "212.5" read alike. Text that is no number,
    // a negative value and an infinity all end as 0, which callers therefore treat as "not given".
    const double d = v.isDouble() ? v.toDouble() : v.isString() ? v.toString().toDouble() : 0;
    return std::isfinite(d) && d > 0 ? d : 0;
}

int Seconds(const QJsonObject& o)
{
    const double d = Number(o, "duration");
    // Rounds to the nearest second, 212.5 to 213. The bound keeps the result inside int; a larger
    // value counts as not given.
    return d < 1e9 ? int(std::lround(d)) : 0;
}

QString FirstText(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    // The order of the keys is the order of preference. Text trims, so a value of blanks only is
    // passed over like a missing one.
    for (const char* key : keys) {
        const QString t = Text(o, key);
        if (!t.isEmpty())
            return t;
    }
    return QString();
}

QString WebAddressOr(const QString& text, const QString& fallback = QString())
{
    // The fallback comes back as it was given; a caller that wants it tested too nests a second
    // call, as the list parser does.
    return IsWebAddress(text) ? text : fallback;
}

bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The extractor writes Python's NaN, Infinity and -Infinity as bare words,
// which JSON does not have: outside strings they become null, which every
// field reads as unknown.
QByteArray WithoutNonFiniteWords(const QByteArray& json)
{
    static const QByteArray words[] = {QByteArrayLiteral("-Infinity"), QByteArrayLiteral("Infinity"),
                                       QByteArrayLiteral("NaN")};
    QByteArray out;
    out.reserve(json.size());
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < json.size())
                out += json.at(++i);
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        bool replaced = false;
        if (i == 0 || !IsWordByte(json.at(i - 1))) {
            for (const QByteArray& word : words) {
                const qsizetype end = i + word.size();
                if (QByteArrayView(json).sliced(i).startsWith(word) &&
                    (end == json.size() || !IsWordByte(json.at(end)))) {
                    out += "null";
                    i = end - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += c;
    }
    return out;
}

bool ParseObject(const QByteArray& json, QJsonObject& object, QString& why)
{
    if (json.trimmed().isEmpty()) {
        why = QStringLiteral("the extractor gave no answer");
        return false;
    }
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        QJsonParseError again{};
        const QJsonDocument cleaned = QJsonDocument::fromJson(WithoutNonFiniteWords(json), &again);
        if (again.error == QJsonParseError::NoError) {
            doc = cleaned;
            error = again;
        }
    }
    if (error.error != QJsonParseError::NoError) {
        why = QStringLiteral("the extractor's answer is not JSON (%1 at byte %2)")
                  .arg(error.errorString())
                  .arg(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        why = QStringLiteral("the extractor's answer is not a JSON object");
        return false;
    }
    object = doc.object();
    return true;
}

QStringList HeaderLines(const QJsonObject& headers)
{
    QStringList lines;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        // Values that are not strings are left out, as toString would turn them into a header with
        // an empty value.
        if (it.value().isString())
            lines.append(it.key() + QStringLiteral(": ") + it.value().toString());
    }
    return lines;
}

bool IsHttpFormat(const QJsonObject& f)
{
    const QString protocol = Text(f, "protocol").toLower();
    return (protocol.isEmpty() || protocol == QLatin1String("https") || protocol == QLatin1String("http")) &&
           IsWebAddress(Text(f, "url"));
}

bool HasSound(const QJsonObject& f)
{
    const QString acodec = Text(f, "acodec");
    return acodec != QLatin1String("none");
}

bool SoundOnly(const QJsonObject& f)
{
    return HasSound(f) && Text(f, "vcodec") == QLatin1String("none");
}

// Higher is better: sound alone, a common sound container, https, bit rate.
double FormatRank(const QJsonObject& f)
{
    const QString ext = Text(f, "ext").toLower();
    const QString acodec = Text(f, "acodec").toLower();
    double rank = SoundOnly(f) ? 4000 : 0;
    if (ext == QLatin1String("m4a"))
        rank += 2000;
    else if (acodec.startsWith(QLatin1String("opus")) || ext == QLatin1String("webm"))
        rank += 1000;
    if (Text(f, "url").startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        rank += 500;
    return rank + std::min(Number(f, "abr"), 499.0);
}

// The format to fetch: the answer's own choice when it is sound alone over
// http(s); else the best of its formats list; else its own choice as it is.
QJsonObject ChooseFormat(const QJsonObject& o)
{
    QJsonObject chosen = o;
    const QJsonArray requested = o.value(QLatin1String("requested_formats")).toArray();
    if (Text(o, "url").isEmpty() && !requested.isEmpty())
        chosen = requested.first().toObject();
    if (IsHttpFormat(chosen) && SoundOnly(chosen))
        return chosen;
    double best = -1;
    QJsonObject bestFormat;
    for (const QJsonValue& value : o.value(QLatin1String("formats")).toArray()) {
        const QJsonObject f = value.toObject();
        if (!IsHttpFormat(f) || !HasSound(f))
            continue;
        const double rank = FormatRank(f);
        if (rank > best) {
            best = rank;
            bestFormat = f;
        }
    }
    return best >= 0 ? bestFormat : chosen;
}

bool DomainMatches(const QString& host, QString domain)
{
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    domain = domain.toLower();
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

// The answer's "chapters", as tracks can be cut from them.
TChapterList AnswerChapters(const QJsonObject& o)
{
    TChapterList chapters;
    const QJsonArray list = o.value(QLatin1String("chapters")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject c = value.toObject();
        const QJsonValue start = c.value(QLatin1String("start_time"));
        if (!start.isDouble())
            continue;
        chapters.append({start.toDouble(), c.value(QLatin1String("end_time")).toDouble(), Text(c, "title")});
    }
    return Chapters::Normalized(chapters, Number(o, "duration"));
}

QString TrackArtist(const QJsonObject& o)
{
    const QString artist = Text(o, "artist");
    if (!artist.isEmpty())
        return artist;
    QStringList names;
    for (const QJsonValue& name : o.value(QLatin1String("artists")).toArray()) {
        if (name.isString() && !name.toString().trimmed().isEmpty())
            names.append(name.toString().trimmed());
    }
    return names.join(QStringLiteral(", "));
}

// A whole number in range, from a number or a text of digits; 0 otherwise.
int WholeNumber(const QJsonObject& o, const char* key, int lowest, int highest)
{
    bool ok = false;
    const int n = Text(o, key).toInt(&ok);
    return ok && n >= lowest && n <= highest ? n : 0;
}

// The catalogue fields an answer or an entry may carry.
template <typename T> void ReadSongFields(const QJsonObject& o, T& song)
{
    song.Track = Text(o, "track");
    song.VideoTitle = FirstText(o, {"title", "fulltitle"});
    song.TrackArtist = TrackArtist(o);
    song.Uploader = FirstText(o, {"uploader", "channel"});
    song.ReleaseYear = WholeNumber(o, "release_year", 1000, 9999);
    song.PlaylistIndex = WholeNumber(o, "playlist_index", 1, 1000000);
}

} // namespace

QString CookiesForHost(const QString& field, const QString& host)
{
    static const QStringList attributes{QStringLiteral("domain"),   QStringLiteral("path"),
                                        QStringLiteral("secure"),   QStringLiteral("expires"),
                                        QStringLiteral("httponly"), QStringLiteral("max-age"),
                                        QStringLiteral("samesite"), QStringLiteral("partitioned")};
    const QString lowHost = host.toLower();
    QStringList pairs;
    QString pending; // a cookie whose attributes are still being read
    QString domain;
    const auto close = [&] {
        if (!pending.isEmpty() && (domain.isEmpty() || DomainMatches(lowHost, domain)))
            pairs.append(pending);
        pending.clear();
        domain.clear();
    };
    for (const QString& raw : field.split(QLatin1Char(';'))) {
        const QString piece = raw.trimmed();
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? piece : piece.left(eq)).trimmed();
        if (name.isEmpty())
            continue;
        if (attributes.contains(name.toLower())) {
            if (name.compare(QLatin1String("domain"), Qt::CaseInsensitive) == 0 && eq > 0)
                domain = piece.mid(eq + 1).trimmed();
            continue;
        }
        close();
        if (eq > 0)
            pending = name + QLatin1Char('=') + piece.mid(eq + 1).trimmed();
    }
    close();
    return pairs.join(QStringLiteral("; "));
}

bool IsWebAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > 8192)
        return false;
    // Tested on the raw text before QUrl sees it, so a space, tab or line break is refused and not
    // encoded or trimmed away.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
}

bool ParseExtractorVideo(const QByteArray& json, const QString& pageURL, TExtractorVideo& video, QString& why)
{
    QJsonObject o;
    if (!ParseObject(json, o, why))
        return false;
    if (o.value(QLatin1String("_type")).toString() == QLatin1String("playlist")) {
        why = QStringLiteral("the address is a list, not one video");
        return false;
    }
    // The chosen format's fields stand at the top level of the answer; an
    // answer of several requested formats lists them instead.
    const QJsonObject format = ChooseFormat(o);
    QString media = Text(format, "url");
    // The extractor's own bookkeeping after "#" is no part of the address.
    const qsizetype mark = media.indexOf(QLatin1String("#__youtubedl"));
    if (mark > 0)
        media.truncate(mark);
    if (media.isEmpty()) {
        why = QStringLiteral("the extractor named no media address");
        return false;
    }
    if (!IsWebAddress(media)) {
        why = QStringLiteral("the extractor named a media address that is not http or https");
        return false;
    }
    video = TExtractorVideo();
    video.Id = Text(o, "id");
    video.PageURL = WebAddressOr(Text(o, "webpage_url"), pageURL);
    video.Title = FirstText(o, {"track", "title", "fulltitle"});
    // Untitled, the song is still saved: named after its id, as list entries are.
    if (video.Title.isEmpty())
        video.Title = video.Id.isEmpty() ? video.PageURL : video.Id;
    video.Artist = FirstText(o, {"artist", "creator", "uploader", "channel"});
    video.Album = Text(o, "album");
    video.Thumbnail = WebAddressOr(Text(o, "thumbnail"));
    video.Duration = Seconds(o);
    video.MediaURL = media;
    video.Headers = HeaderLines(format.value(QLatin1String("http_headers")).toObject());
    const double size =
        Number(format, "filesize") > 0 ? Number(format, "filesize") : Number(format, "filesize_approx");
    video.FileSize = size < 1e15 ? qint64(size) : 0;
    video.AudioCodec = Text(format, "acodec");
    if (video.AudioCodec == QLatin1String("none"))
        video.AudioCodec.clear();
    video.AudioBitrate = Number(format, "abr");
    const double chunk =
        Number(format.value(QLatin1String("downloader_options")).toObject(), "http_chunk_size");
    video.ChunkSize = chunk >= 1024 && chunk < 1e12 ? qint64(chunk) : 0;
    video.Cookies = CookiesForHost(Text(format, "cookies"), QUrl(media).host());
    const double available =
        Number(format, "available_at") > 0 ? Number(format, "available_at") : Number(o, "available_at");
    video.AvailableAt = available < 1e11 ? qint64(available) : 0;
    video.Chapters = AnswerChapters(o);
    ReadSongFields(o, video);
    return true;
}

bool ParseExtractorList(const QByteArray& json, const QString& pageURL, TExtractorList& list, QString& why)
{
    QJsonObject o;
    if (!ParseObject(json, o, why))
        return false;
    list = TExtractorList();
    list.Title = Text(o, "title");
    const QString type = o.value(QLatin1String("_type")).toString();
    if (type != QLatin1String("playlist") && type != QLatin1String("multi_video")) {
        // One video: a list of itself, to be resolved again when chosen.
        TExtractorEntry entry;
        entry.Id = Text(o, "id");
        entry.URL = WebAddressOr(Text(o, "webpage_url"), WebAddressOr(pageURL));
        entry.Title = FirstText(o, {"track", "title", "fulltitle"});
        if (entry.Title.isEmpty())
            entry.Title = entry.Id.isEmpty() ? entry.URL : entry.Id;
        entry.Artist = FirstText(o, {"artist", "creator", "uploader", "channel"});
        entry.Duration = Seconds(o);
        entry.ViewCount =
            o.value(QLatin1String("view_count")).isDouble() ? qint64(Number(o, "view_count")) : -1;
        entry.Thumbnail = WebAddressOr(Text(o, "thumbnail"));
        entry.Chapters = AnswerChapters(o);
        ReadSongFields(o, entry);
        entry.Album = Text(o, "album");
        if (entry.URL.isEmpty()) {
            why = QStringLiteral("the extractor named no http or https address for the video");
            return false;
        }
        list.Entries.append(entry);
        return true;
    }
    list.Playlist = true;
    list.Count = WholeNumber(o, "playlist_count", 1, 100000000);
    for (const QJsonValue& value : o.value(QLatin1String("entries")).toArray()) {
        const QJsonObject e = value.toObject();
        TExtractorEntry entry;
        entry.Id = Text(e, "id");
        entry.URL = WebAddressOr(Text(e, "url"), WebAddressOr(Text(e, "webpage_url")));
        // A flat entry may carry the extractor's own bookkeeping after "#".
        const qsizetype mark = entry.URL.indexOf(QLatin1String("#__youtubedl"));
        if (mark > 0)
            entry.URL.truncate(mark);
        if (entry.URL.isEmpty())
            continue;
        entry.Title = FirstText(e, {"track", "title"});
        if (entry.Title.isEmpty())
            entry.Title = entry.Id.isEmpty() ? entry.URL : entry.Id;
        entry.Artist = FirstText(e, {"artist", "creator", "uploader", "channel"});
        entry.Duration = Seconds(e);
        entry.ViewCount =
            e.value(QLatin1String("view_count")).isDouble() ? qint64(Number(e, "view_count")) : -1;
        const QJsonArray thumbnails = e.value(QLatin1String("thumbnails")).toArray();
        entry.Thumbnail = WebAddressOr(
            Text(e, "thumbnail"),
            thumbnails.isEmpty() ? QString() : WebAddressOr(Text(thumbnails.last().toObject(), "url")));
        ReadSongFields(e, entry);
        entry.Album = Text(e, "album");
        list.Entries.append(entry);
    }
    // An empty list (a search without results) is an answer too.
    return true;
}
