// TSongRecord: a task's song as its comment lines keep it in the task list
// file, one "Name=value" line per field, integers in decimal, empty fields
// left out. The lines are the file's format: their names and order do not
// change.
#pragma once

#include "Chapters.h"
#include "KTStrings.h"
#include "uMDDef.h"

#include <QString>

// The names of the comment lines, for code that reads one field of many tasks.
namespace SongKey {
inline const QString Action = QStringLiteral("Action");
inline const QString Id = QStringLiteral("Id");
inline const QString ScKey = QStringLiteral("SC_Key");
inline const QString Title = QStringLiteral("Title");
inline const QString Long = QStringLiteral("Long");
inline const QString SavePath = QStringLiteral("SavePath");
inline const QString Page = QStringLiteral("Page");
inline const QString ConvertType = QStringLiteral("ConvertType");
inline const QString Popularity = QStringLiteral("Popularity");
inline const QString PId = QStringLiteral("PId");
inline const QString TempPath = QStringLiteral("TempPath");
inline const QString Artist = QStringLiteral("Artist");
inline const QString Album = QStringLiteral("Album");
inline const QString Bitrate = QStringLiteral("Bitrate");
// A song's year and its place in a list ("n" of "N"), written when given.
inline const QString Year = QStringLiteral("Year");
inline const QString Track = QStringLiteral("Track");
inline const QString TrackCount = QStringLiteral("TrackCount");
// Written by the download when the extractor resolved the song: its picture's address.
inline const QString Thumbnail = QStringLiteral("Thumbnail");
// Seconds a person asked the song to be cut at; absent, the whole stream is converted.
inline const QString LengthLimit = QStringLiteral("LengthLimit");
// A song to be cut into one track per chapter ("1"), the chapters its
// request named, and those the extractor's answer listed (written by the download).
inline const QString SplitChapters = QStringLiteral("SplitChapters");
inline const QString Chapters = QStringLiteral("Chapters");
inline const QString SourceChapters = QStringLiteral("SourceChapters");
// The tracks' file names, beside the first track's "SavePath" (JSON), once the song is being cut.
inline const QString Tracks = QStringLiteral("Tracks");
// Written by the download when the extractor's answer named the song's artist,
// album or year: the tags take them where the song's own are empty.
inline const QString SourceArtist = QStringLiteral("SourceArtist");
inline const QString SourceAlbum = QStringLiteral("SourceAlbum");
inline const QString SourceYear = QStringLiteral("SourceYear");
} // namespace SongKey

struct TSongRecord
{
    // A list written before the rate was chosen per song converts at this rate.
    static constexpr int KDefaultBitrate = 128;

    // The song as the hand-off named it: tags, target, temporary file, rate.
    TUrlInfo Song;
    // The picture the extractor gave for the song, empty for the site's songs.
    QString Thumbnail;
    // Where the conversion stops, in seconds; 0 converts the whole stream.
    // The listed length ("Long") is only shown: listings are rounded or wrong.
    int LengthLimit = 0;
    // Cut into its chapters' tracks: those of the request, else those of the
    // answer, else the media file's own.
    bool SplitChapters = false;
    TChapterList Chapters;
    TChapterList SourceChapters;
    // The tracks' file names in the first track's folder; names that are not
    // plain ".mp3" file names are not read.
    QStringList Tracks;
    // The extractor's artist, album and year of the song, empty when not given.
    QString SourceArtist;
    QString SourceAlbum;
    QString SourceYear;

    // A line that is missing or not a number reads as 0, the bit rate as
    // KDefaultBitrate; other lines (the download's own) are ignored.
    static TSongRecord FromComment(const TNameValueList& lines);
    static TSongRecord FromUrlInfo(const TUrlInfo& info)
    {
        TSongRecord record;
        record.Song = info;
        return record;
    }
    TNameValueList ToComment() const;
};
