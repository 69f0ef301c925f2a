// Writing a song's title, artist and album into a converted MP3 file.
#pragma once

#include "Loudness.h"

#include <QByteArray>
#include <QString>

// Sets title, artist and album in the file's ID3v1 tag and in its ID3v2 tag
// (each step on its own), keeping the other fields of existing tags. Does
// nothing when the file does not exist. True only when both tags were written:
// a song whose tags could not be written is not finished.
// A non-empty Cover (JPEG bytes) becomes the ID3v2 tag's front cover;
// without one a cover the file already has is kept.
// ReplayGain frames the file holds (the converter's) are kept.
// On failure, why (when given) receives the system's reason.
bool WriteSongTags(const QString& FileName, const QString& Title, const QString& Artist, const QString& Album,
                   const QByteArray& Cover = QByteArray(), QString* why = nullptr);

// What a song's tags name beside its title, artist and album.
struct TSongTagText
{
    QString Title;
    QString Artist;
    QString Album;
    QString Year;       // empty: the file's own is kept
    int Track = 0;      // 1-based place in its list; 0: the file's own is kept
    int TrackCount = 0; // the list's length, written as "n/N"; 0: the number alone
};

// As above, with the year and the track number ("n/N" in ID3v2, n in ID3v1)
// where given.
bool WriteSongTags(const QString& FileName, const TSongTagText& Text, const QByteArray& Cover = QByteArray(),
                   QString* why = nullptr);

// Writes a measured loudness into the file's ID3v2 tag as the ReplayGain
// track gain and peak, keeping the rest of the tag; true when done.
bool WriteLoudnessTags(const QString& FileName, const TLoudness& Loudness, QString* why = nullptr);

// The same as the album gain and peak of a song that is one track of several.
bool WriteAlbumLoudnessTags(const QString& FileName, const TLoudness& Loudness, QString* why = nullptr);

// The user text frames ReplayGain players read.
inline constexpr char KReplayGainTrackGain[] = "REPLAYGAIN_TRACK_GAIN";
inline constexpr char KReplayGainTrackPeak[] = "REPLAYGAIN_TRACK_PEAK";
inline constexpr char KReplayGainAlbumGain[] = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr char KReplayGainAlbumPeak[] = "REPLAYGAIN_ALBUM_PEAK";
