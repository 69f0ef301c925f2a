/*
 * Both writers load the existing tag, change only their own fields and save it back, which is how
 * the other fields survive.
 */
#include "SongTags.h"

#include "ID3v1.h"
#include "ID3v2.h"

#include <QFileInfo>

bool WriteSongTags(const QString& FileName, const QString& Title, const QString& Artist, const QString& Album,
                   const QByteArray& Cover)
{
    if (!QFileInfo(FileName).isFile())
        return false;

    TID3v1 v1;
    v1.ReadFromFile(FileName);
    v1.SetTitle(Title);
    v1.SetArtist(Artist);
    v1.SetAlbum(Album);
    // The result is held rather than returned, so a failed ID3v1 write does not stop the ID3v2 tag
    // from being written.
    const bool v1Saved = v1.SaveToFile(FileName);

    TID3v2 v2;
    v2.ReadFromFile(FileName);
    v2.SetTitle(Title);
    v2.SetArtist(Artist);
    v2.SetAlbum(Album);
    if (!Cover.isEmpty())
        v2.SetPicture(Cover, QStringLiteral("image/jpeg"));
    return v2.SaveToFile(FileName) && v1Saved;
}

bool WriteLoudnessTags(const QString& FileName, const TLoudness& Loudness)
{
    if (!Loudness.Measured)
        return false;
    TID3v2 v2;
    // Unlike in WriteSongTags, a failed read ends the call here, before anything is saved to the
    // file.
    if (!v2.ReadFromFile(FileName))
        return false;
    v2.SetUserText(QLatin1String(KReplayGainTrackGain), Loudness::TrackGainText(Loudness));
    v2.SetUserText(QLatin1String(KReplayGainTrackPeak), Loudness::TrackPeakText(Loudness));
    return v2.SaveToFile(FileName);
}
