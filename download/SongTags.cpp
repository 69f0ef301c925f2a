#include "SongTags.h"

#include "ID3v1.h"
#include "ID3v2.h"

#include <QFileInfo>

bool WriteSongTags(const QString& FileName, const QString& Title, const QString& Artist, const QString& Album,
                   const QByteArray& Cover, QString* why)
{
    return WriteSongTags(FileName, TSongTagText{Title, Artist, Album}, Cover, why);
}

bool WriteSongTags(const QString& FileName, const TSongTagText& Text, const QByteArray& Cover, QString* why)
{
    if (!QFileInfo(FileName).isFile()) {
        if (why)
            *why = QStringLiteral("the file is gone");
        return false;
    }
    // Both tags hold a track number up to 255; a longer list's later songs go without one.
    const bool track = Text.Track > 0 && Text.Track <= 255;
    const bool total = track && Text.TrackCount >= Text.Track && Text.TrackCount <= 255;

    TID3v1 v1;
    v1.ReadFromFile(FileName);
    v1.SetTitle(Text.Title);
    v1.SetArtist(Text.Artist);
    v1.SetAlbum(Text.Album);
    if (!Text.Year.isEmpty())
        v1.SetYear(Text.Year);
    if (track)
        v1.SetTrack(uint8_t(Text.Track));
    const bool v1Saved = v1.SaveToFile(FileName);

    TID3v2 v2;
    v2.ReadFromFile(FileName);
    v2.SetTitle(Text.Title);
    v2.SetArtist(Text.Artist);
    v2.SetAlbum(Text.Album);
    if (!Text.Year.isEmpty())
        v2.SetYear(Text.Year);
    if (track) {
        v2.SetTrack(uint8_t(Text.Track));
        v2.SetTrackTotal(total ? uint8_t(Text.TrackCount) : 0);
    }
    if (!Cover.isEmpty())
        v2.SetPicture(Cover, QStringLiteral("image/jpeg"));
    const bool v2Saved = v2.SaveToFile(FileName);
    if (why && !(v1Saved && v2Saved))
        *why = v1Saved ? v2.LastError() : v1.LastError();
    return v1Saved && v2Saved;
}

namespace {

bool WriteGainFrames(const QString& FileName, const TLoudness& Loudness, const char* gainKey,
                     const char* peakKey, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!Loudness.Measured)
        return fail(QStringLiteral("no loudness was measured"));
    TID3v2 v2;
    if (!v2.ReadFromFile(FileName))
        return fail(QStringLiteral("the file cannot be read"));
    v2.SetUserText(QLatin1String(gainKey), Loudness::TrackGainText(Loudness));
    v2.SetUserText(QLatin1String(peakKey), Loudness::TrackPeakText(Loudness));
    return v2.SaveToFile(FileName) || fail(v2.LastError());
}

} // namespace

bool WriteLoudnessTags(const QString& FileName, const TLoudness& Loudness, QString* why)
{
    return WriteGainFrames(FileName, Loudness, KReplayGainTrackGain, KReplayGainTrackPeak, why);
}

bool WriteAlbumLoudnessTags(const QString& FileName, const TLoudness& Loudness, QString* why)
{
    return WriteGainFrames(FileName, Loudness, KReplayGainAlbumGain, KReplayGainAlbumPeak, why);
}
