// A page downloaded at once gets an ".m3u8" playlist of its songs beside
// them, in the page's order: written when the first of them is saved and
// again as later ones finish, a song that failed left out until it is saved.
// TBatchPlaylists follows a session's saved songs; what it still waits for
// is kept in a small file beside the task list, so that a batch's songs
// restarted in a later run still reach its playlist. QtCore only.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "TaskOwner.h"

class TDownloadSession;

struct TPlaylistEntry
{
    QString SavePath; // absolute
    int Seconds = 0;  // 0: not known
    QString Name;     // "artist - title"
    bool Saved = false;

    friend bool operator==(const TPlaylistEntry&, const TPlaylistEntry&) = default;
};

// "artist - title", or the title alone; on one line.
QString PlaylistEntryName(const QString& artist, const QString& title);
// The playlist's file in folder, named after the keyword (a safe file name),
// with the page number after it for pages past the first.
QString PlaylistFileName(const QString& folder, const QString& keyword, int page);
// The UTF-8 text of the playlist: "#EXTM3U", then for each saved entry in
// order "#EXTINF:<seconds>,<name>" and its path relative to folder.
QByteArray PlaylistText(const QList<TPlaylistEntry>& entries, const QString& folder);
// Replaces fileName with the playlist atomically; false, with error, when it cannot.
bool WritePlaylist(const QString& fileName, const QList<TPlaylistEntry>& entries, QString* error);

class TBatchPlaylists : public QObject
{
    Q_OBJECT
public:
    // recordFile keeps the batches across runs ("batches.sav" beside the task
    // list, BesideTaskList); empty: they live as long as this object.
    TBatchPlaylists(TDownloadSession& session, QString recordFile, QObject* parent = nullptr);

    static QString BesideTaskList(const TDownloadSession& session);
    // A record larger than this is not read.
    static constexpr qint64 KMaxRecordBytes = 8 * 1024 * 1024;

    // Follows a batch; its playlist is written at once when an entry is saved already.
    void Add(const QString& playlistFile, const QList<TPlaylistEntry>& entries);
    // A song was saved (tagged) to savePath: the playlists that list it are written again.
    void SongSaved(const QString& savePath);
    // The batches still waiting for a song.
    int Count() const { return int(FBatches.size()); }
    QList<TPlaylistEntry> Entries(const QString& playlistFile) const;

signals:
    void PlaylistWritten(const QString& playlistFile);
    // A playlist or the record could not be written: why.
    void Problem(const QString& error);

private:
    struct TBatch
    {
        QString PlaylistFile;
        QList<TPlaylistEntry> Entries;
    };

    static QJsonArray ReadRecord(const QString& fileName);
    void Load();
    // Replaces the record with this object's batches and the batches of
    // other windows over the same folder (see TaskOwner.h), under its lock.
    void SaveRecord();
    void SaveLocked(const QString& target);
    // Forgets batches that wait only for songs no longer in the task list.
    void DropForgotten();
    bool Write(const TBatch& batch);

    TDownloadSession& FSession;
    QString FRecordFile;
    QList<TBatch> FBatches;
    // The playlists of every batch this object followed or read as its own.
    QSet<QString> FKnown;
    // Its batches count as this program's while it exists (see TaskOwner.h).
    TTaskOwnerLease FLease;
};
