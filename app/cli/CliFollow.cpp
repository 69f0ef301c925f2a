#include "CliFollow.h"

#include "BatchPlaylists.h"
#include "CliArgs.h"
#include "CliDownload.h"
#include "CliEngine.h"
#include "CliOutput.h"
#include "DownloadArchive.h"
#include "FollowCheck.h"
#include "FollowReader.h"
#include "FollowedLists.h"
#include "PrepareDownloadHistory.h"
#include "PrepareDownloadModel.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

namespace {

QString BitrateText(int kbps)
{
    return kbps == 0 ? QStringLiteral("best") : QString::number(kbps);
}

int AddList(const TCliArgs& args)
{
    TPrepareDownloadModel options;
    options.Load();
    TFollowedList list;
    list.Address = args.Operands.first();
    list.Folder = args.Has(QStringLiteral("dir"))
                      ? QDir::cleanPath(QDir::current().absoluteFilePath(args.Option(QStringLiteral("dir"))))
                      : options.SaveTo();
    list.Bitrate = args.Has(QStringLiteral("bitrate")) ? args.IntOption(QStringLiteral("bitrate"), 128)
                                                       : BitrateFromIndex(options.BitrateIndex());
    list.Pattern = args.Option(QStringLiteral("name"));
    if (const QString problem = TFollowedLists::Problem(list); !problem.isEmpty()) {
        PrintError(problem);
        return 2;
    }
    if (!PrepareSaveFolder(list.Folder)) {
        PrintError(PrintablePath(list.Folder) + QLatin1String(": not a folder that can be used"));
        return 1;
    }
    TFollowedLists store(TFollowedLists::DefaultFileName());
    bool full = false;
    const bool ok = store.Update([&](QList<TFollowedList>& lists) {
        for (TFollowedList& old : lists) {
            if (old.Address == list.Address) {
                old.Folder = list.Folder;
                old.Bitrate = list.Bitrate;
                old.Pattern = list.Pattern;
                return;
            }
        }
        full = lists.size() >= TFollowedLists::KMaxLists;
        if (!full)
            lists.append(list);
    });
    if (!ok || full) {
        PrintError(ok ? QStringLiteral("no more than %1 lists can be followed").arg(TFollowedLists::KMaxLists)
                      : store.Error());
        return 1;
    }
    PrintLine(QLatin1String("following ") + OneLine(list.Address) + QLatin1String(" into ") +
              PrintablePath(list.Folder));
    return 0;
}

int ShowLists()
{
    TFollowedLists store(TFollowedLists::DefaultFileName());
    if (!store.Load()) {
        PrintError(store.Error());
        return 1;
    }
    for (const TFollowedList& list : store.Lists()) {
        PrintRow({list.Address, PrintablePath(list.Folder), BitrateText(list.Bitrate),
                  list.Pattern.isEmpty() ? QStringLiteral("-") : list.Pattern,
                  list.LastCheck.isEmpty() ? QStringLiteral("never") : list.LastCheck,
                  QString::number(list.Entries.size())});
        for (const TFollowedEntry& gone : list.Removed) {
            PrintLine(QLatin1String("  removed online: ") + OneLine(gone.Title) +
                      (gone.SavedPath.isEmpty()
                           ? QString()
                           : QLatin1String(" (") + PrintablePath(gone.SavedPath) + QLatin1Char(')')));
        }
    }
    return 0;
}

bool ReadList(const QString& address, TFollowRead& read)
{
    TFollowReader reader;
    QEventLoop loop;
    bool ended = false;
    reader.OnFinished = [&](const TFollowRead& r) {
        read = r;
        ended = true;
        loop.quit();
    };
    reader.Start(address);
    // The extractor's time limit bounds the wait.
    if (!ended)
        loop.exec();
    return read.Ok;
}

// Reads one list, saves what it has not saved yet and writes its playlist; 0 or
// 1. interrupted: the person stopped the run, so no further list is started.
int CheckList(const TFollowedList& followed, const TCliArgs& args, TCliEngine& engine, bool& interrupted)
{
    const QString address = followed.Address;
    TFollowRead read;
    if (!ReadList(address, read)) {
        PrintError(OneLine(address) + QLatin1String(": the list cannot be read: ") + OneLine(read.Why));
        return 1;
    }
    TDownloadArchive archive(args.Has(QStringLiteral("archive"))
                                 ? QDir::current().absoluteFilePath(args.Option(QStringLiteral("archive")))
                                 : QString());
    if (args.Has(QStringLiteral("archive")) && !archive.Load()) {
        PrintError(QStringLiteral("archive: ") + archive.Error());
        return 1;
    }
    TFollowedLists store(TFollowedLists::DefaultFileName());
    const TFollowMerge merge =
        MergeFollowRead(store, address, read, [&](const TFollowedList& list, const TFollowedEntry& entry) {
            const QString target = FollowedSongRequest(list, FollowedSongInfo(entry)).SavePath;
            if (archive.Contains(entry.Key))
                return archive.SavedPath(entry.Key).isEmpty() ? target : archive.SavedPath(entry.Key);
            return QFileInfo(target).isFile() ? target : QString();
        });
    if (!merge.Stored) {
        PrintError(store.Error());
        return 1;
    }
    if (!merge.Found)
        return 0; // unfollowed meanwhile
    const TFollowChanges& changes = merge.Changes;
    const TFollowedList& merged = merge.List;

    int rc = 0;
    QHash<QString, QString> saved;
    if (!changes.ToQueue.isEmpty()) {
        QList<TCliSong> songs;
        for (const TFollowedEntry& entry : std::as_const(changes.ToQueue))
            songs.append({entry.Key, LinkTitleOf(entry.Title), entry.Seconds});
        TCliArgs options;
        options.Command = QStringLiteral("download");
        options.Options.insert(QStringLiteral("dir"), merged.Folder);
        options.Options.insert(QStringLiteral("bitrate"), QString::number(merged.Bitrate));
        if (!merged.Pattern.isEmpty())
            options.Options.insert(QStringLiteral("name"), merged.Pattern);
        if (args.Has(QStringLiteral("archive")))
            options.Options.insert(QStringLiteral("archive"), args.Option(QStringLiteral("archive")));
        TCliDownload download(engine);
        rc = download.Run(songs, options);
        saved = download.SavedPaths();
        interrupted = download.Interrupted();
        // What was saved is kept, also when other songs failed.
        if (!saved.isEmpty() && !store.Update([&](QList<TFollowedList>& lists) {
                for (TFollowedList& list : lists) {
                    if (list.Address != address)
                        continue;
                    for (TFollowedEntry& entry : list.Entries) {
                        if (saved.contains(entry.Key))
                            entry.SavedPath = saved.value(entry.Key);
                    }
                }
            })) {
            PrintError(store.Error());
            rc = 1;
        }
    }
    QList<TPlaylistEntry> playlist;
    for (const TFollowedEntry& entry : std::as_const(merged.Entries)) {
        const QString path = entry.SavedPath.isEmpty() ? saved.value(entry.Key) : entry.SavedPath;
        if (QDir::isAbsolutePath(path) && QFileInfo(path).isFile())
            playlist.append({path, entry.Seconds, PlaylistEntryName(QString(), entry.Title), true});
    }
    QString why;
    const QString playlistFile = merged.PlaylistFile();
    if (WritePlaylist(playlistFile, playlist, &why)) {
        PrintLine(PrintablePath(playlistFile));
    } else {
        PrintError(QLatin1String("playlist: ") + PrintablePath(playlistFile) + QLatin1String(": ") + why);
        rc = 1;
    }
    // Shown, never deleted: the list may have lost a song its owner still wants.
    for (const TFollowedEntry& gone : std::as_const(changes.NewRemoved)) {
        PrintError(OneLine(address) + QLatin1String(": removed online, its file kept: ") +
                   OneLine(gone.Title) +
                   (gone.SavedPath.isEmpty()
                        ? QString()
                        : QLatin1String(" (") + PrintablePath(gone.SavedPath) + QLatin1Char(')')));
    }
    return rc;
}

int CheckLists(const TCliArgs& args, TCliEngine& engine)
{
    TFollowedLists store(TFollowedLists::DefaultFileName());
    if (!store.Load()) {
        PrintError(store.Error());
        return 1;
    }
    const QString only = args.Operands.value(0);
    if (!only.isEmpty() && !store.Find(only)) {
        PrintError(OneLine(only) + QLatin1String(" is not followed"));
        return 1;
    }
    int rc = 0;
    bool interrupted = false;
    for (const TFollowedList& list : store.Lists()) {
        if (interrupted)
            break;
        if (only.isEmpty() || list.Address == only)
            rc = qMax(rc, CheckList(list, args, engine, interrupted));
    }
    return rc;
}

} // namespace

int FollowCommand(const TCliArgs& args, TCliEngine& engine)
{
    if (args.Has(QStringLiteral("list")))
        return ShowLists();
    if (args.Has(QStringLiteral("check")))
        return CheckLists(args, engine);
    return AddList(args);
}

int UnfollowCommand(const TCliArgs& args)
{
    const QString address = args.Operands.first();
    TFollowedLists store(TFollowedLists::DefaultFileName());
    bool found = false;
    const bool ok = store.Update([&](QList<TFollowedList>& lists) {
        for (qsizetype i = lists.size() - 1; i >= 0; --i) {
            if (lists[i].Address == address) {
                lists.removeAt(i);
                found = true;
            }
        }
    });
    if (!ok) {
        PrintError(store.Error());
        return 1;
    }
    if (!found) {
        PrintError(OneLine(address) + QLatin1String(" is not followed"));
        return 1;
    }
    // Its songs and playlist stay where they were saved.
    return 0;
}
