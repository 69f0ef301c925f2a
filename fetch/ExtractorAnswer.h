// What an external extractor's JSON answer (-J) says about one video or a
// list of them, reduced to what the program uses. Addresses other than
// http(s) are dropped: an answer is outside input.
#pragma once

#include "Chapters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One video as resolved: its media address and what the dialog and the tags show.
struct TExtractorVideo
{
    QString Id;
    QString PageURL; // the address the video was asked for by
    QString Title;
    QString Artist; // artist, creator or uploader, the first given
    QString Album;
    QString Thumbnail;
    int Duration = 0; // seconds, 0 when not given
    QString MediaURL;
    QStringList Headers;     // "Name: value" lines to send with the media request
    qint64 FileSize = 0;     // exact or approximate, 0 when not given
    QString AudioCodec;      // empty or "none" when not given
    double AudioBitrate = 0; // kbit/s
    // How the site serves the media: in range requests of this many bytes
    // (0: one request), with these cookies ("name=value; ...", for
    // MediaURL's host only), not before this time (Unix seconds, 0: at once).
    qint64 ChunkSize = 0;
    QString Cookies;
    qint64 AvailableAt = 0;
    // "chapters" (start_time, end_time, title), normalized; empty when fewer than two.
    TChapterList Chapters;
    // The song as a music catalogue names it, where the answer says so.
    QString Track;         // "track"
    QString VideoTitle;    // "title" as the video shows it, whatever the track
    QString TrackArtist;   // "artist", else the "artists" joined by ", "
    QString Uploader;      // "uploader", else "channel"
    int ReleaseYear = 0;   // "release_year"; 0: not given
    int PlaylistIndex = 0; // "playlist_index", 1-based; 0: not given
};

// One entry of a list: enough for a result row.
struct TExtractorEntry
{
    QString Id;
    QString URL; // the entry's own page, resolved when it is played or downloaded
    QString Title;
    QString Artist;
    int Duration = 0;
    qint64 ViewCount = -1;
    QString Thumbnail;
    // A single video's answer may list its chapters (a flat list's entries do not).
    TChapterList Chapters;
    // As TExtractorVideo's, where a flat entry carries them.
    QString Track;
    QString VideoTitle;
    QString TrackArtist;
    QString Uploader;
    QString Album;
    int ReleaseYear = 0;
    int PlaylistIndex = 0;
};

struct TExtractorList
{
    QString Title;
    QList<TExtractorEntry> Entries;
    bool Playlist = false; // a list's answer ("playlist"), not one video's
    int Count = 0;         // "playlist_count": the whole list's length; 0: not given
};

// True for an absolute http or https address with a host and nothing a
// command line or a header could trip on (no spaces or control characters).
bool IsWebAddress(const QString& text);

// A video answer (-J of one address): false with why set when it is not JSON,
// not an object, or names no http(s) media address. pageURL is the address
// the extractor was asked for. Of the answer's formats, those without an
// address or not fetched over plain http(s) are skipped; sound alone (m4a,
// then opus) comes before sound with picture, https before http.
bool ParseExtractorVideo(const QByteArray& json, const QString& pageURL, TExtractorVideo& video,
                         QString& why);

// A list answer (-J --flat-playlist): a playlist's entries that have an
// http(s) address (possibly none), or the one video the address is. False
// with why set when it is not a JSON object.
// The cookies of a format's "cookies" field (Set-Cookie-like: "a=1; Domain=
// .site; Path=/; Secure; b=2; ...") that belong to host, as a Cookie header's
// value ("a=1; b=2"); empty when none do.
QString CookiesForHost(const QString& field, const QString& host);

bool ParseExtractorList(const QByteArray& json, const QString& pageURL, TExtractorList& list, QString& why);
