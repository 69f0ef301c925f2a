#include "FollowCheck.h"

#include "AppSettingKeys.h"
#include "BatchPlaylists.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "ResultPage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

TUrlInfo FollowedSongInfo(const TFollowedEntry& entry)
{
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = entry.Key;
    // The link carries the title encoded twice and its parsing undoes one.
    try {
        info.Title = PercentDecode(EncodeTitleForLink(entry.Title));
    } catch (const EDecodeError&) {
        info.Title = PercentEncode(entry.Title);
    }
    info.Long = entry.Seconds;
    return info;
}

TSongRequest FollowedSongRequest(const TFollowedList& list, const TUrlInfo& info)
{
    TPrepareDownloadModel model;
    model.Load();
    model.SetSaveTo(list.Folder);
    model.SetBitrateIndex(IndexFromBitrate(list.Bitrate));
    if (!list.Pattern.isEmpty())
        model.SetPattern(list.Pattern);
    model.SetInfo(info);
    return model.Request();
}

TFollowCheck::TFollowCheck(TDownloadSession& session, TArchiveKeeper& archive, TBatchPlaylists& playlists,
                           QString fileName, QObject* parent)
    : QObject(parent), FSession(session), FArchive(archive), FPlaylists(playlists),
      FFileName(std::move(fileName))
{
    FReader.OnFinished = [this](const TFollowRead& read) {
        const QString address = FReading.value_or(QString());
        FReading.reset();
        Read(address, read);
        Next();
    };
    connect(&session, &TDownloadSession::SongTagged, this, &TFollowCheck::SongTagged);
}

TFollowCheck::~TFollowCheck() = default;

void TFollowCheck::Start()
{
    CheckAll();
    if (!FDaily) {
        FDaily = new QTimer(this);
        FDaily->setInterval(KDayMs);
        connect(FDaily, &QTimer::timeout, this, [this] {
            if (GetSettings()->GetSetting(AppKey::FollowDaily))
                CheckAll();
        });
    }
    FDaily->start();
}

void TFollowCheck::CheckAll()
{
    TFollowedLists store(FFileName);
    if (!store.Load()) {
        emit Problem(store.Error());
        return;
    }
    for (const TFollowedList& list : store.Lists())
        Check(list.Address);
}

void TFollowCheck::Check(const QString& address)
{
    if (FPending.contains(address) || FReading == address)
        return;
    FPending.append(address);
    Next();
}

bool TFollowCheck::Follow(const TFollowedList& list, QString* error)
{
    const QString problem = TFollowedLists::Problem(list);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    TFollowedLists store(FFileName);
    const bool ok = store.Update([&list](QList<TFollowedList>& lists) {
        for (TFollowedList& old : lists) {
            if (old.Address == list.Address) {
                // What is known of its entries stays; where they go next changes.
                old.Folder = list.Folder;
                old.Bitrate = list.Bitrate;
                old.Pattern = list.Pattern;
                if (!list.Title.isEmpty())
                    old.Title = list.Title;
                return;
            }
        }
        if (lists.size() < TFollowedLists::KMaxLists)
            lists.append(list);
    });
    if (!ok || !store.Find(list.Address)) {
        if (error)
            *error =
                ok ? QStringLiteral("no more than %1 lists can be followed").arg(TFollowedLists::KMaxLists)
                   : store.Error();
        return false;
    }
    Check(list.Address);
    return true;
}

void TFollowCheck::Next()
{
    if (FReading || FPending.isEmpty()) {
        if (!Busy())
            emit Idle();
        return;
    }
    FReading = FPending.takeFirst();
    FReader.Start(*FReading);
}

QString TFollowCheck::SavedElsewhere(const TFollowedList& list, const TFollowedEntry& entry) const
{
    QString savedPath;
    if (FArchive.Lookup(entry.Key, &savedPath) == TArchiveKeeper::KArchived)
        return savedPath.isEmpty() ? FollowedSongRequest(list, FollowedSongInfo(entry)).SavePath : savedPath;
    // Saved by an earlier run that ended before the list learnt of it.
    const QString target = FollowedSongRequest(list, FollowedSongInfo(entry)).SavePath;
    return QFileInfo(target).isFile() ? target : QString();
}

void TFollowCheck::Read(const QString& address, const TFollowRead& read)
{
    if (!read.Ok) {
        // Nothing is taken for removed when the list could not be read.
        KTDebugLog::Log(QStringLiteral("Follow: ") + address + QLatin1String(": ") + read.Why,
                        QStringLiteral("Download"));
        emit ListFailed(address, read.Why);
        return;
    }
    TFollowedLists store(FFileName);
    const TFollowMerge merge =
        MergeFollowRead(store, address, read, [this](const TFollowedList& list, const TFollowedEntry& entry) {
            return SavedElsewhere(list, entry);
        });
    if (!merge.Stored) {
        emit Problem(store.Error());
        return;
    }
    if (!merge.Found)
        return; // unfollowed while it was read
    const TFollowChanges& changes = merge.Changes;
    const TFollowedList& merged = merge.List;

    QHash<QString, QString> queuedPaths;
    for (const TFollowedEntry& entry : std::as_const(changes.ToQueue)) {
        const TUrlInfo info = FollowedSongInfo(entry);
        const TSongRequest request = FollowedSongRequest(merged, info);
        // A song still in the download list from an earlier check is not queued twice.
        const QString savePath = FSession.SaveNameHeld(request.SavePath)
                                     ? request.SavePath
                                     : FSession.Download(info, request).SavePath;
        if (savePath.isEmpty())
            continue;
        queuedPaths.insert(entry.Key, savePath);
        FQueued.insert(savePath, {address, entry.Key});
    }
    QList<TPlaylistEntry> playlist;
    for (const TFollowedEntry& entry : std::as_const(merged.Entries)) {
        TPlaylistEntry p;
        p.SavePath = entry.SavedPath.isEmpty() ? queuedPaths.value(entry.Key) : entry.SavedPath;
        p.Seconds = entry.Seconds;
        p.Name = PlaylistEntryName(QString(), entry.Title);
        p.Saved = !entry.SavedPath.isEmpty() && QFileInfo(entry.SavedPath).isFile();
        if (QDir::isAbsolutePath(p.SavePath))
            playlist.append(p);
    }
    FPlaylists.Add(merged.PlaylistFile(), playlist);
    emit ListChecked(address, merged.Title, int(queuedPaths.size()), changes.NewRemoved);
}

int TFollowCheck::DeleteRemoved(const QString& address, const QStringList& keys)
{
    int deleted = 0;
    TFollowedLists store(FFileName);
    const bool ok = store.Update([&](QList<TFollowedList>& lists) {
        for (TFollowedList& list : lists) {
            if (list.Address != address)
                continue;
            for (qsizetype i = list.Removed.size() - 1; i >= 0; --i) {
                const TFollowedEntry& gone = list.Removed[i];
                if (!keys.contains(gone.Key))
                    continue;
                // Only a file: a path that became a folder is not the song.
                if (QFileInfo(gone.SavedPath).isFile() && QFile::remove(gone.SavedPath))
                    ++deleted;
                if (!QFileInfo::exists(gone.SavedPath))
                    list.Removed.removeAt(i);
            }
        }
    });
    if (!ok)
        emit Problem(store.Error());
    return deleted;
}

void TFollowCheck::SongTagged(const QString& savePath)
{
    const auto queued = FQueued.constFind(savePath);
    if (queued == FQueued.constEnd())
        return;
    const auto [address, key] = *queued;
    FQueued.erase(queued);
    TFollowedLists store(FFileName);
    if (!store.Update([&](QList<TFollowedList>& lists) {
            for (TFollowedList& list : lists) {
                if (list.Address != address)
                    continue;
                for (TFollowedEntry& entry : list.Entries) {
                    if (entry.Key == key)
                        entry.SavedPath = savePath;
                }
            }
        }))
        emit Problem(store.Error());
}
