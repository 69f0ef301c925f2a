// TSongTagging: a converted song gets the tags of its task, with its video's
// thumbnail as the front cover. While the song converts the thumbnail is
// fetched (when "Settings.CoverArt" is on), unless the request brought the
// picture along; the tags wait for it, but not past a grace time nor past
// an exit. A missing or broken thumbnail leaves the song without a cover.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "MDTypes.h"

#include <functional>

class IDownloadScheduler;
class TCoverFetch;

// One track of a song cut at its chapters: where it is saved, the work file
// it is converted and tagged in, its title and length (0: not known).
struct TAlbumTrack
{
    QString Target;
    QString WorkFile;
    QString Title;
    double Seconds = 0;
};

class TSongTagging : public QObject
{
    Q_OBJECT
public:
    // settled is told of a file just before its tags are written (or found
    // to have no task left): it is no longer converting.
    TSongTagging(IDownloadScheduler& scheduler, std::function<void(const QString& fileName)> settled,
                 QObject* parent = nullptr);
    ~TSongTagging() override;

    // The task whose song converts into target: its tags, its failure and
    // the signals go to that task, wherever its row is now, and to no later
    // task saving to the same name.
    void SetTask(const QString& target, TTaskId task) { FTasks.insert(target, task); }
    // The task converting into target (none when there is none), forgotten here.
    TTaskId TakeTask(const QString& target) { return FTasks.take(target); }
    // The picture that came with the song's request; no thumbnail is fetched for target.
    void GiveCover(const QString& target, const QByteArray& jpeg);
    // The song's conversion has started: its cover is fetched meanwhile,
    // from thumbnail when that is a web address (the extractor's picture),
    // else the site's picture of videoId.
    void StartCover(const QString& target, const QString& videoId, const QString& thumbnail = QString());
    // The song will not be tagged: its cover is forgotten.
    void DropCover(const QString& target);
    // The song is converted into workFile, a temporary beside target: it is
    // tagged there and only then takes target's name, so that a file at the
    // song's name is always a whole, tagged song.
    void SetWorkFile(const QString& target, const QString& workFile);
    // The song of target (its first track's) is cut into tracks: each is
    // tagged with its own title and number, the task's artist and album and
    // the cover, takes its name, and playlist lists them all.
    void SetAlbum(const QString& target, const QList<TAlbumTrack>& tracks, const QString& playlist);
    // The target a work file stands for (fileName itself when it is none).
    QString TargetOf(const QString& fileName) const;
    // The song will not be finished: its work file is removed.
    void DropWorkFile(const QString& target);
    void DropWorkFiles();
    // Writes the tags of the task that owns the converted file (its target
    // or its work file), once its thumbnail is in, has failed or is late;
    // then the work file takes the target's name.
    void Tag(const QString& fileName);
    // At exit: the converted files are tagged at once, and so are those
    // waiting for their thumbnail, without it.
    void TagNow(const QSet<QString>& converted);

    // Disabled here, no thumbnail is fetched whatever the setting says.
    void SetCoverArtDisabled(bool value) { FCoverArtDisabled = value; }
    bool IsWaitingForCover(const QString& savePath) const { return FTagWhenCovered.contains(savePath); }
    void SetCoverGraceMs(int value) { FCoverGraceMs = value; }

signals:
    void SongTagged(const QString& savePath, TTaskId task);
    void TaggingFailed(const QString& savePath, TTaskId task);
    void CoverMissing(const QString& savePath, TTaskId task, const QString& why);

private:
    void CoverArrived(const QString& target);
    void TagAlbum(int index, TTaskId task, const QString& target, const QByteArray& picture);
    void Fail(int index, TTaskId task, const QString& target, const QString& reason);

    IDownloadScheduler& FScheduler;
    std::function<void(const QString&)> FSettled;
    QHash<QString, TCoverFetch*> FCovers;    // by target, until the target is tagged
    QSet<QString> FTagWhenCovered;           // converted, waiting for their thumbnail
    QHash<QString, QByteArray> FGivenCovers; // by target: pictures that came with the request
    QHash<QString, QString> FWorkFiles;      // by target: where it is converted and tagged
    QHash<QString, TTaskId> FTasks;          // by target: whose song it is, until tagged
    struct TAlbum
    {
        QList<TAlbumTrack> Tracks;
        QString Playlist;
    };
    QHash<QString, TAlbum> FAlbums; // by the first track's target
    bool FCoverArtDisabled = false;
    bool FNoCoverWait = false;
    int FCoverGraceMs = 10000;
};
