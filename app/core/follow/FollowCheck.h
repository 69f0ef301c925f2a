// TFollowCheck: keeps the followed lists in step for the window. At the
// program's start, once a day while it runs (Settings.FollowDaily) and when
// a list is followed, it reads each list (one after the other, through the
// extractor, never blocking), queues in the session the entries neither the
// list nor the download archive has saved, and keeps the list's .m3u8 in
// its order as the songs are saved. Entries gone online are reported, their
// files left alone.
#pragma once

#include "FollowReader.h"
#include "FollowedLists.h"
#include "SongRequest.h"
#include "uMDDef.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QStringList>

class QTimer;
class TArchiveKeeper;
class TBatchPlaylists;
class TDownloadSession;

// The download of a followed list's entry: the song as a result row hands it
// over and the request the list's folder, bit rate and pattern give.
TUrlInfo FollowedSongInfo(const TFollowedEntry& entry);
TSongRequest FollowedSongRequest(const TFollowedList& list, const TUrlInfo& info);

class TFollowCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int KDayMs = 24 * 60 * 60 * 1000;

    // playlists: where each list's .m3u8 is kept up as its songs finish.
    TFollowCheck(TDownloadSession& session, TArchiveKeeper& archive, TBatchPlaylists& playlists,
                 QString fileName = TFollowedLists::DefaultFileName(), QObject* parent = nullptr);
    ~TFollowCheck() override;

    // Reads every followed list, and then again each day while the setting is on.
    void Start();
    // Reads every followed list now (those not already waiting to be read).
    void CheckAll();
    void Check(const QString& address);
    // Remembers list (replacing one of the same address) and reads it; false, with error.
    bool Follow(const TFollowedList& list, QString* error);
    // The person chose to delete the saved files of entries gone from the list
    // (keys): each such file is removed and the entry forgotten. The number removed.
    int DeleteRemoved(const QString& address, const QStringList& keys);
    bool Busy() const { return FReading.has_value() || !FPending.isEmpty(); }
    const QString& FileName() const { return FFileName; }

signals:
    void ListChecked(const QString& address, const QString& title, int queued,
                     const QList<TFollowedEntry>& newRemoved);
    void ListFailed(const QString& address, const QString& why);
    // The followed lists' file could not be read or written: why.
    void Problem(const QString& error);
    // Every list asked for has been read.
    void Idle();

private:
    void Next();
    void Read(const QString& address, const TFollowRead& read);
    void SongTagged(const QString& savePath);
    QString SavedElsewhere(const TFollowedList& list, const TFollowedEntry& entry) const;

    TDownloadSession& FSession;
    TArchiveKeeper& FArchive;
    TBatchPlaylists& FPlaylists;
    QString FFileName;
    TFollowReader FReader;
    QTimer* FDaily = nullptr;
    QStringList FPending;
    std::optional<QString> FReading;
    // A queued song's save path: its list's address and its key.
    QHash<QString, QPair<QString, QString>> FQueued;
};
