#include "SongTags.h"

#include "ID3v1.h"
#include "ID3v2.h"

#include <QFileInfo>

bool WriteSongTags(const QString& FileName, const QString& Title, const QString& Artist, const QString& Album,
                   const QByteArray& Cover, QString* why)
{
    if (!QFileInfo(FileName).isFile()) {
        if (why)
            *why = QStringLiteral("the file is gone");
        return false;
    }

    TID3v1 v1;
    v1.ReadFromFile(FileName);
    v1.SetTitle(Title);
    v1.SetArtist(Artist);
    v1.SetAlbum(Album);
    const bool v1Saved = v1.SaveToFile(FileName);

    TID3v2 v2;
    v2.ReadFromFile(FileName);
    v2.SetTitle(Title);
    v2.SetArtist(Artist);
    v2.SetAlbum(Album);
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
