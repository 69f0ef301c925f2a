#include "SongTagging.h"

#include "BatchPlaylists.h"

#include "CoverFetch.h"
#include "DownloadScheduler.h"
#include "ExtractorAnswer.h"
#include "KTTempNames.h"
#include "SongRecord.h"
#include "SongTags.h"

#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

TSongTagging::TSongTagging(IDownloadScheduler& scheduler, std::function<void(const QString&)> settled,
                           QObject* parent)
    : QObject(parent), FScheduler(scheduler), FSettled(std::move(settled))
{
}

TSongTagging::~TSongTagging()
{
    DropWorkFiles();
}

void TSongTagging::SetWorkFile(const QString& target, const QString& workFile)
{
    DropWorkFile(target);
    // A work file equal to the target gets no entry: Tag then writes in place and skips the
    // rename.
    if (!workFile.isEmpty() && workFile != target)
        FWorkFiles.insert(target, workFile);
}

QString TSongTagging::TargetOf(const QString& fileName) const
{
    for (auto it = FWorkFiles.cbegin(); it != FWorkFiles.cend(); ++it) {
        if (it.value() == fileName)
            return it.key();
    }
    return fileName;
}

void TSongTagging::DropWorkFile(const QString& target)
{
    const QString workFile = FWorkFiles.take(target);
    if (!workFile.isEmpty())
        TempNames::RemoveOwnFile(workFile, {TempNames::KPart});
    for (const TAlbumTrack& track : FAlbums.take(target).Tracks)
        if (track.WorkFile != track.Target)
            TempNames::RemoveOwnFile(track.WorkFile, {TempNames::KPart});
}

void TSongTagging::SetAlbum(const QString& target, const QList<TAlbumTrack>& tracks, const QString& playlist)
{
    FAlbums.insert(target, {tracks, playlist});
}

void TSongTagging::TagAlbum(int index, TTaskId task, const QString& target, const QByteArray& picture)
{
    const TAlbum album = FAlbums.value(target);
    const TSongRecord record = TSongRecord::FromComment(FScheduler.TaskComment(index));
    const TUrlInfo& song = record.Song;
    // The video's artist; its title names the album unless the user named it.
    const QString artist = song.Artist.isEmpty() ? record.SourceArtist : song.Artist;
    const QString albumName = song.Album.isEmpty() ? song.Title : song.Album;
    const int count = int(album.Tracks.size());
    QList<TPlaylistEntry> entries;
    for (int i = 0; i < count; ++i) {
        const TAlbumTrack& track = album.Tracks[i];
        QString why;
        TSongTagText text;
        text.Title = track.Title;
        text.Artist = artist;
        text.Album = albumName;
        text.Year = song.Year.isEmpty() ? record.SourceYear : song.Year;
        text.Track = i + 1;
        text.TrackCount = count;
        if (!WriteSongTags(track.WorkFile, text, picture, &why))
            return Fail(index, task, target,
                        QStringLiteral("could not write the tags of \"%1\": %2")
                            .arg(TempNames::OwnBaseName(track.Target), why));
        entries.append(
            {track.Target, int(track.Seconds + 0.5), PlaylistEntryName(artist, track.Title), true});
    }
    // Named last, all of them: a track at its name is a whole, tagged track.
    for (const TAlbumTrack& track : album.Tracks) {
        if (track.WorkFile == track.Target)
            continue;
        QString why;
        if (!TempNames::Publish(track.WorkFile, track.Target, &why))
            return Fail(index, task, target, QStringLiteral("could not give the MP3 its name: %1").arg(why));
    }
    FAlbums.remove(target);
    FWorkFiles.remove(target);
    QString why;
    if (!WritePlaylist(album.Playlist, entries, &why)) {
        FScheduler.SetTaskFailReason(index, QStringLiteral("could not write the playlist: ") + why);
        emit TaggingFailed(target, task);
        return;
    }
    emit SongTagged(target, task);
}

void TSongTagging::DropWorkFiles()
{
    const QStringList targets = FWorkFiles.keys();
    for (const QString& target : targets)
        DropWorkFile(target);
    FTasks.clear();
}

void TSongTagging::Fail(int index, TTaskId task, const QString& target, const QString& reason)
{
    // A song without its tags or its name is not done: the user is told, not misled.
    DropWorkFile(target);
    FScheduler.SetTaskFailReason(index, reason);
    emit TaggingFailed(target, task);
}

void TSongTagging::GiveCover(const QString& target, const QByteArray& jpeg)
{
    if (!jpeg.isEmpty())
        FGivenCovers.insert(target, jpeg);
}

void TSongTagging::Tag(const QString& converted)
{
    const QString fileName = TargetOf(converted);
    TCoverFetch* cover = FCovers.value(fileName);
    if (cover && cover->Busy() && !FNoCoverWait) {
        // Tagged once the thumbnail is in or has failed, or when it is late.
        FTagWhenCovered.insert(fileName);
        QTimer::singleShot(FCoverGraceMs, cover, [this, fileName] {
            if (!FTagWhenCovered.contains(fileName))
                return;
            emit CoverMissing(fileName, FTasks.value(fileName),
                              QStringLiteral("the thumbnail did not arrive in time"));
            DropCover(fileName);
            Tag(fileName);
        });
        return;
    }
    FTagWhenCovered.remove(fileName);
    QByteArray picture = cover && cover->Done() ? cover->Cover() : QByteArray();
    if (cover && cover->Done() && picture.isEmpty())
        emit CoverMissing(fileName, FTasks.value(fileName), cover->FailReason());
    if (!cover)
        picture = FGivenCovers.value(fileName);
    DropCover(fileName);
    if (FSettled)
        FSettled(fileName);
    // A task removed while its song converted takes its file with it, even
    // when a later task saves to the same name.
    const TTaskId task = FTasks.take(fileName);
    const int index = FScheduler.TaskRow(task);
    if (index < 0) {
        DropWorkFile(fileName);
        return;
    }
    if (FAlbums.contains(fileName))
        return TagAlbum(index, task, fileName, picture);
    const QString workFile = FWorkFiles.value(fileName, fileName);
    const TSongRecord record = TSongRecord::FromComment(FScheduler.TaskComment(index));
    const TUrlInfo& song = record.Song;
    // What the user gave wins; the extractor's answer fills what was left empty.
    const auto given = [](const QString& own, const QString& source) { return own.isEmpty() ? source : own; };
    const TSongTagText text{song.Title,
                            given(song.Artist, record.SourceArtist),
                            given(song.Album, record.SourceAlbum),
                            given(song.Year, record.SourceYear),
                            song.Track,
                            song.TrackCount};
    QString why;
    if (!WriteSongTags(workFile, text, picture, &why))
        return Fail(index, task, fileName,
                    QStringLiteral("could not write the tags of \"%1\": %2")
                        .arg(TempNames::OwnBaseName(fileName), why));
    if (workFile != fileName) {
        if (!TempNames::Publish(workFile, fileName, &why))
            return Fail(index, task, fileName,
                        QStringLiteral("could not give the MP3 its name: %1").arg(why));
        FWorkFiles.remove(fileName);
    }
    emit SongTagged(fileName, task);
}

void TSongTagging::TagNow(const QSet<QString>& converted)
{
    // A complete file is not left without the tags it was converted for,
    // nor kept waiting for its thumbnail.
    FNoCoverWait = true;
    QSet<QString> files;
    for (const QString& fileName : converted)
        files.insert(TargetOf(fileName));
    // Both sets hold targets by now, so a song that is converted and also waiting is tagged once.
    files.unite(FTagWhenCovered);
    for (const QString& fileName : std::as_const(files))
        Tag(fileName);
    FNoCoverWait = false;
    // Fetches for songs not yet converted are dropped too, while pictures from GiveCover stay.
    for (auto it = FCovers.cbegin(); it != FCovers.cend(); ++it)
        it.value()->deleteLater();
    FCovers.clear();
    FTagWhenCovered.clear();
}

void TSongTagging::StartCover(const QString& target, const QString& videoId, const QString& thumbnail)
{
    // Copied first, since DropCover forgets the given picture along with any earlier fetch.
    const QByteArray given = FGivenCovers.value(target);
    DropCover(target);
    if (FCoverArtDisabled || !TCoverFetch::CoverArtEnabled())
        return;
    // The dialog's picture: the thumbnail is not fetched a second time.
    if (!given.isEmpty()) {
        FGivenCovers.insert(target, given);
        return;
    }
    auto* fetch = new TCoverFetch(this);
    FCovers.insert(target, fetch);
    connect(fetch, &TCoverFetch::Finished, this, [this, target] { CoverArrived(target); });
    if (IsWebAddress(thumbnail))
        fetch->StartFrom(thumbnail, TCoverFetch::CoverSquare());
    else
        fetch->Start(videoId, TCoverFetch::CoverSquare());
}

void TSongTagging::CoverArrived(const QString& target)
{
    // If the song is not converted yet, the finished fetch stays in FCovers until Tag collects its
    // picture.
    if (FTagWhenCovered.contains(target))
        Tag(target);
}

void TSongTagging::DropCover(const QString& target)
{
    FTagWhenCovered.remove(target);
    FGivenCovers.remove(target);
    // Later: the fetch may be the one whose event is being delivered.
    if (TCoverFetch* fetch = FCovers.take(target))
        fetch->deleteLater();
}
