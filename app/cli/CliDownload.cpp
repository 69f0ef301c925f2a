#include "CliDownload.h"

#include "ExtractorAnswer.h"

#include "AppSettingKeys.h"
#include "BatchDownloadModel.h"
#include "BatchPlaylists.h"
#include "ChapterTracks.h"
#include "CliArgs.h"
#include "CliBrowse.h"
#include "CliEngine.h"
#include "CliInterrupt.h"
#include "CliOutput.h"
#include "CliProgress.h"
#include "DownloadArchive.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadOutcomes.h"
#include "DownloadSession.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "Loudness.h"
#include "OptionsModel.h"
#include "PrepareDownloadModel.h"
#include "ResultPage.h"
#include "SongNaming.h"
#include "SongRequest.h"
#include "SourceAudio.h"
#include "TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

// A finished download reads as "converting" because the song still has to be converted and tagged;
// "done" is set by Tagged, not here.
QString StateText(int state)
{
    switch (EDownloadState(state)) {
    case KReady:
        return QStringLiteral("waiting");
    case KBeforeConnecting:
        return QStringLiteral("connecting");
    case KDownloading:
        return QStringLiteral("downloading");
    case KFinished:
        return QStringLiteral("converting");
    case KFailed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("stopping");
    }
}

// Pages of a list address the tool reads at most: a list that goes on past
// them is cut there and the run says so.
constexpr int KMaxListPages = 50;

// The entries of a result list, each named as the window's Download link names it.
QList<TCliSong> NamedSongs(const TSearchAnswer& answer, const QString& keyword)
{
    QList<TCliSong> songs;
    const QList<TUrlInfo> named = SongsOfResultList(answer.List, keyword);
    for (qsizetype i = 0; i < answer.Entries.size() && i < named.size(); ++i) {
        const TUrlInfo& info = named.at(i);
        songs.append(
            {info.Id, info.Title, answer.Entries.at(i).Long, info.Artist, info.Album, info.Year, info.Track});
    }
    return songs;
}

// The list a playlist's answer described; none for a search.
std::optional<TCliList> ListOf(const TSearchAnswer& answer)
{
    if (!answer.List.Contains(QStringLiteral("LISTTITLE")))
        return std::nullopt;
    return TCliList{ListTitleOf(answer.List), ListLengthOf(answer.List)};
}

} // namespace

QString LinkTitleOf(const QString& title)
{
    // The page's link carries the title encoded twice; parsing the command undoes one.
    try {
        return PercentDecode(EncodeTitleForLink(title));
    } catch (const EDecodeError&) {
        return PercentEncode(title);
    }
}

QString LinkTitleOfTyped(const QString& title)
{
    // Escaped so that the dialog's decoding gives back exactly what was typed.
    QString escaped = title;
    // Typing "a &amp; b" gives "a &amp;amp; b" here, and decoding the references once brings the
    // typed text back. Without this step it would come out as "a & b".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    return PercentEncode(escaped);
}

TCliDownload::TCliDownload(TCliEngine& engine) : FEngine(engine) {}

TCliDownload::~TCliDownload() = default;

// An existing folder is accepted as it is, but a new one is created only from an absolute path,
// with its parents. An empty name fails both tests and ends in the message.
bool TCliDownload::PrepareFolder(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return true;
    if (QDir::isAbsolutePath(folder) && QDir().mkpath(folder))
        return true;
    FEngine.ShowMessageEx(QStringLiteral("MsgBox.DirNotExists"), {}, 0, TMsgDlgType::mtError, mbOK, 0, false);
    return false;
}

int TCliDownload::Run(const QList<TCliSong>& songs, const TCliArgs& options,
                      const std::optional<TCliPage>& page, const std::optional<TCliList>& trackList)
{
    const auto show = [this](const QString& key) { FEngine.ShowMessage(key); };
    FSession = std::make_unique<TDownloadSession>(show);
    FSession->SetShowMessageArgs([this](const QString& key, const QStringList& args) {
        FEngine.ShowMessageEx(key, args, 0, TMsgDlgType::mtError, mbOK, 0, false);
    });
    // The site's addresses are needed for its own ids only; an address goes
    // through the extractor, which is all the real site's profile has.
    const bool siteSongs =
        std::any_of(songs.begin(), songs.end(), [](const TCliSong& song) { return !IsWebAddress(song.Id); });
    if (siteSongs && !FSession->LoadSearchInfo())
        return 1;

    TPrepareDownloadModel base;
    base.Load();
    if (options.Has(QStringLiteral("dir")))
        base.SetSaveTo(QDir::current().absoluteFilePath(options.Option(QStringLiteral("dir"))));
    if (options.Has(QStringLiteral("name")))
        base.SetPattern(options.Option(QStringLiteral("name")));
    if (options.Has(QStringLiteral("bitrate")))
        base.SetBitrateIndex(IndexFromBitrate(options.IntOption(QStringLiteral("bitrate"), 0)));
    if (!PrepareFolder(base.SaveTo()))
        return 1;

    const int maxTasks = GetSettings()->GetSetting(AppKey::MaxTasks);
    FSession->SetMaxTasks(maxTasks >= AppKey::MaxTasksLowest ? maxTasks : AppKey::MaxTasks.Default());
    // Before the tool's own wiring: a song is recorded before the tool may end on its last one.
    TOutcomeParts parts;
    parts.Archive =
        options.Has(QStringLiteral("archive")) ? TOutcomeParts::KArchiveFile : TOutcomeParts::KNoArchive;
    parts.ArchiveFile = QDir::current().absoluteFilePath(options.Option(QStringLiteral("archive")));
    parts.Notifications = false;
    auto* outcomes = new TDownloadOutcomes(*FSession, parts, this);
    TArchiveKeeper* archive = outcomes->Archive();
    bool archiveOk = true;
    if (archive) {
        QString error;
        if (archive->Lookup(QString(), nullptr, &error) == TArchiveKeeper::KUnusable) {
            // Nothing is downloaded that the archive could not keep.
            PrintError(QStringLiteral("archive: ") + error);
            return 1;
        }
        connect(outcomes, &TDownloadOutcomes::ArchiveProblem, this, [&archiveOk](const QString& why) {
            PrintError(QStringLiteral("archive: ") + why);
            archiveOk = false;
        });
    }
    const bool again = options.Option(QStringLiteral("archived")) == QLatin1String("again");
    if (options.Has(QStringLiteral("no-cover")))
        FSession->SetCoverArtDisabled(true);
    TLoudnessMode loudness;
    if (ParseLoudnessMode(options.Option(QStringLiteral("loudness")), loudness))
        FSession->SetLoudness(loudness);
    TellSourceRates(songs, base.BitrateIndex());
    FProgress = new TCliProgress(this);
    Wire();
    TCliInterrupt interrupt;
    connect(&interrupt, &TCliInterrupt::Interrupted, this, &TCliDownload::Interrupt);

    // The page's playlist lists its songs in order, also those saved before.
    TBatchPlaylists* playlists = page && BatchPlaylistSetting() ? &outcomes->Playlists() : nullptr;
    QString playlistFile;
    bool playlistOk = true;
    if (playlists) {
        playlistFile = PlaylistFileName(base.SaveTo(), page->Keyword, page->Page);
        connect(outcomes, &TDownloadOutcomes::PlaylistProblem, this, [&playlistOk](const QString& why) {
            PrintError(QStringLiteral("playlist: ") + why);
            playlistOk = false;
        });
    }
    QList<TPlaylistEntry> entries;
    const auto list = [&entries](const QString& savePath, const TCliSong& song, const QString& name,
                                 bool saved) {
        if (QDir::isAbsolutePath(savePath))
            entries.append({savePath, song.Long, name, saved});
    };

    // Every song is prepared before the loop runs, so no event reaches a song not yet listed.
    for (int i = 0; i < songs.size(); ++i) {
        const TCliSong& s = songs[i];
        QString savedTo;
        if (archive && !again && archive->Lookup(s.Id, &savedTo) == TArchiveKeeper::KArchived) {
            list(savedTo, s,
                 PlaylistEntryName(options.Has(QStringLiteral("artist"))
                                       ? options.Option(QStringLiteral("artist"))
                                       : s.Artist,
                                   DecodeSongTitle(s.LinkTitle)),
                 QFileInfo(savedTo).isFile());
            // A run cut short after recording the song may have left its download.
            ForgetKeptMedia(s.Id, savedTo);
            PrintLine(s.Id + QLatin1String(": skipped, already downloaded") +
                      (savedTo.isEmpty() ? QString() : QLatin1String(" to ") + PrintablePath(savedTo)) +
                      QLatin1String(" (--archived again downloads it)"));
            continue;
        }
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = s.Id;
        info.Title = options.Has(QStringLiteral("title"))
                         ? LinkTitleOfTyped(options.Option(QStringLiteral("title")))
                         : s.LinkTitle;
        info.Long =
            options.Has(QStringLiteral("length")) ? options.IntOption(QStringLiteral("length"), 0) : s.Long;
        info.PId = i;
        if (!options.Has(QStringLiteral("title"))) {
            info.Artist = s.Artist;
            info.Album = s.Album;
            info.Year = s.Year;
        }
        if (trackList && options.Has(QStringLiteral("track-numbers")) && s.Track > 0) {
            info.Track = s.Track;
            info.TrackCount = trackList->Length >= s.Track ? trackList->Length : 0;
            if (!trackList->Title.isEmpty())
                info.Album = trackList->Title;
        }
        TPrepareDownloadModel dialog = base;
        dialog.SetInfo(info);
        if (options.Has(QStringLiteral("artist")))
            dialog.SetArtist(options.Option(QStringLiteral("artist")));
        if (options.Has(QStringLiteral("album")))
            dialog.SetAlbum(options.Option(QStringLiteral("album")));

        // The song's MP3 is there already, put in place by a run of the same
        // song and target that was cut short before it recorded it: it is
        // recorded now, not saved a second time.
        const QString target = dialog.Request().SavePath;
        const QString entryName = PlaylistEntryName(dialog.Artist(), DecodeSongTitle(info.Title));
        if (ClaimSavedSong(s.Id, target)) {
            list(target, s, entryName, true);
            if (archive)
                archive->Record(s.Id, target); // a failure is told through Problem
            PrintLine(PrintablePath(target));
            continue;
        }

        TSongRun run;
        run.Id = s.Id;
        run.Key = IsWebAddress(s.Id)
                      ? s.Id
                      : FSession->CurrentInfo().MDInfo.Value(QStringLiteral("DownloadURL")) + s.Id;
        FSongs.append(run);
        TTaskId task;
        TSongRequest request = dialog.Request();
        if (options.Has(QStringLiteral("length")))
            request.LengthLimit = qMax(0, options.IntOption(QStringLiteral("length"), 0));
        request.SplitChapters = options.Has(QStringLiteral("split-chapters"));
        // An album in one video: the video's title names the album unless --album does.
        if (request.SplitChapters && !options.Has(QStringLiteral("album")))
            request.Album.clear();
        FSongs.last().SplitChapters = request.SplitChapters;
        const TUrlInfo handed = FSession->Download(info, request, &task);
        TSongRun& song = FSongs.last();
        list(handed.SavePath, s, entryName, false);
        song.SavePath = handed.SavePath;
        song.TempPath = handed.TempPath;
        song.Task = task;
        song.Row = FProgress->AddRow(QFileInfo(handed.SavePath).fileName());
        if (!song.Task)
            Fail(song, QStringLiteral("queue"));
    }
    if (playlists)
        playlists->Add(playlistFile, entries);
    // Tasks that failed while others were being added are in FSongs by now.
    for (int i = 0; i < FSession->TaskCount(); ++i) {
        if (FSession->Task(i)->DownloadState() == KFailed)
            StateChanged(i, KFailed);
    }

    if (std::any_of(FSongs.cbegin(), FSongs.cend(), [](const TSongRun& s) { return !s.Done; })) {
        QEventLoop loop;
        FLoop = &loop;
        loop.exec();
        FLoop = nullptr;
    }
    FProgress->Finish();
    FSession.reset();
    RemoveTempFiles();

    if (playlists && QFileInfo::exists(playlistFile))
        PrintLine(PrintablePath(playlistFile));
    bool allOk = !FInterrupted && archiveOk && playlistOk;
    for (const TSongRun& song : std::as_const(FSongs)) {
        if (!song.Ok && !FInterrupted)
            PrintError(song.Id + QLatin1String(": failed at ") + song.FailedAt +
                       (song.Reason.isEmpty() ? QString() : QLatin1String(": ") + song.Reason));
        allOk = allOk && song.Ok;
    }
    if (FInterrupted)
        PrintError(QStringLiteral("interrupted"));
    return allOk ? 0 : 1;
}

QHash<QString, QString> TCliDownload::SavedPaths() const
{
    QHash<QString, QString> saved;
    for (const TSongRun& song : FSongs) {
        if (song.Ok)
            saved.insert(song.Id, song.SavePath);
    }
    return saved;
}

void TCliDownload::TellSourceRates(const QList<TCliSong>& songs, int bitrateIndex)
{
    // A line for each song whose source carries less than the chosen rate,
    // before any download starts; a site that says nothing gets no line.
    for (const TCliSong& song : songs) {
        TSourceAudioFetch fetch;
        QEventLoop loop;
        connect(&fetch, &TSourceAudioFetch::Finished, &loop, &QEventLoop::quit);
        // Start() may finish at once. Finished would then come before exec() and the loop would
        // not end, hence the test of Busy().
        fetch.Start(song.Id);
        // The fetch's read time-out bounds the wait.
        if (fetch.Busy())
            loop.exec();
        const TSourceAudio audio = fetch.Audio();
        const QString notice = SourceRateNotice(audio, bitrateIndex);
        // If the chosen rate compares as 320 and the source has 128, 320 > 128 prints the notice;
        // an equal rate prints nothing. The exit code is not touched.
        if (audio.Known() && ComparableKbps(bitrateIndex) > audio.Kbps)
            PrintError(song.Id + QLatin1String(": ") + notice);
    }
}

void TCliDownload::Wire()
{
    TDownloadSession& session = *FSession;
    connect(&session, &TDownloadSession::CoverMissing, this,
            [this](const QString& savePath, TTaskId task, const QString& why) {
                if (const TSongRun* song = SongOfTask(task, savePath))
                    PrintError(song->Id + QLatin1String(": no cover: ") + why);
            });
    connect(&session, &TDownloadSession::TaskStateChanged, this, &TCliDownload::StateChanged);
    connect(&session, &TDownloadSession::TasksProgressed, this, [this](const QList<int>& indexes) {
        for (int index : indexes) {
            TSongRun* song = SongOfTask(index);
            if (song && !song->Done) {
                const TTaskProgress bytes = FSession->Progress(index);
                FProgress->SetProgress(song->Row, bytes.Total, bytes.Readed);
            }
        }
    });
    connect(&session, &TDownloadSession::SongTagged, this, &TCliDownload::Tagged);
    connect(&session, &TDownloadSession::ConversionFailed, this,
            [this](const QString& savePath, TTaskId task) {
                TSongRun* song = SongOfTask(task, savePath);
                if (!song)
                    return;
                if (const TDownloadItem* item = FSession->Task(FSession->TaskRow(song->Task)))
                    song->Reason = item->FailReason();
                Fail(*song, QStringLiteral("convert"));
            });
    connect(&session, &TDownloadSession::TaggingFailed, this, [this](const QString& savePath, TTaskId task) {
        if (TSongRun* song = SongOfTask(task, savePath))
            Fail(*song, QStringLiteral("tag"));
    });
}

TCliDownload::TSongRun* TCliDownload::SongOfTask(int index)
{
    const TTaskId task = FSession->TaskId(index);
    for (TSongRun& song : FSongs) {
        if (song.Task == task && task)
            return &song;
    }
    return nullptr;
}

TCliDownload::TSongRun* TCliDownload::SongOfTask(TTaskId task, const QString& savePath)
{
    TSongRun* song = SongOfTask(FSession->TaskRow(task));
    if (song)
        song->SavePath = savePath;
    return song;
}

// The first outcome stands: a song already saved or failed is not changed by a later signal. The
// text in where ends up both on the progress row and in the final error line.
void TCliDownload::Fail(TSongRun& song, const QString& where)
{
    if (song.Done)
        return;
    song.Done = true;
    song.FailedAt = where;
    FProgress->SetState(song.Row, QLatin1String("failed: ") + where);
    CheckDone();
}

void TCliDownload::StateChanged(int index, int state)
{
    TSongRun* song = SongOfTask(index);
    if (!song || FInterrupted)
        return;
    if (song->SplitChapters)
        song->SavePath = FSession->TaskSong(index).Song.SavePath;
    const TDownloadItem* task = FSession->Task(index);
    // The site makes the media wait: the line says until when, in seconds from now.
    if (!song->Done && task != nullptr && task->StartsAt() > 0)
        FProgress->SetState(
            song->Row, QStringLiteral("starts in %1 s")
                           .arg(std::max<qint64>(task->StartsAt() - QDateTime::currentSecsSinceEpoch(), 0)));
    else if (!song->Done)
        FProgress->SetState(song->Row, StateText(state));
    if (state == KFailed) {
        // A task whose address never became the media address failed before its download.
        const TDownloadItem* item = FSession->Task(index);
        if (item)
            song->Reason = item->FailReason();
        Fail(*song,
             item && item->URL() == song->Key ? QStringLiteral("resolve") : QStringLiteral("download"));
        FSession->Resume();
    } else if (state == KFinished && !FSession->IsConverting(song->SavePath)) {
        // An empty download: nothing was handed to the converter.
        Fail(*song, QStringLiteral("download"));
    }
}

void TCliDownload::Tagged(const QString& savePath, TTaskId task)
{
    TSongRun* song = SongOfTask(task, savePath);
    if (!song || song->Done)
        return;
    song->Done = true;
    song->Ok = true;
    FProgress->SetState(song->Row, QStringLiteral("done"));
    FProgress->ClearLines();
    const TSongRecord record = FSession->TaskSong(FSession->TaskRow(song->Task));
    if (record.Tracks.isEmpty()) {
        if (song->SplitChapters)
            PrintError(song->Id + QLatin1String(": no chapters: saved as one song"));
        PrintLine(PrintablePath(savePath));
    } else {
        // Each track, then the album's playlist.
        const QString folder = QFileInfo(savePath).absolutePath();
        for (const QString& track : record.Tracks)
            PrintLine(PrintablePath(folder + QLatin1Char('/') + track));
        PrintLine(PrintablePath(ChapterTracks::PlaylistFile(folder)));
    }
    CheckDone();
}

void TCliDownload::Interrupt()
{
    if (FInterrupted)
        return;
    // Has to be set before StopAll(), whose state changes StateChanged would otherwise report as
    // download failures.
    FInterrupted = true;
    FSession->StopAll();
    // Converted files waiting for their tags get them now; running conversions are cancelled.
    FSession->StopConversions();
    // Songs that got their tags in the step above are done by now and keep their success.
    for (TSongRun& song : FSongs) {
        if (!song.Done)
            Fail(song, QStringLiteral("interrupted"));
    }
    if (FLoop)
        FLoop->quit();
}

void TCliDownload::CheckDone()
{
    // FLoop is null while Run still queues songs, so songs settling early do not quit a loop that
    // has not begun.
    if (FLoop && std::all_of(FSongs.cbegin(), FSongs.cend(), [](const TSongRun& s) { return s.Done; }))
        FLoop->quit();
}

void TCliDownload::RemoveTempFiles()
{
    // An interrupted run leaves its bytes for the next run of the same songs
    // into the same folder, which continues them.
    if (FInterrupted && ResumeDownloadsEnabled())
        return;
    // Only this run's media files: another instance may be using the same folder.
    for (const TSongRun& song : std::as_const(FSongs)) {
        if (!song.TempPath.isEmpty() && song.Task)
            QFile::remove(song.TempPath);
    }
}

namespace {

// Every entry of a video's or a list's address, page after page while the
// page says another follows; an entry an extractor gives twice is taken once.
// 0, or the search's exit code; incomplete is set when the list went on past
// the pages read, or had no entry.
int AddressSongs(TCliBrowse& browse, const QString& address, QList<TCliSong>& songs, bool& incomplete,
                 std::optional<TCliList>& list)
{
    QSet<QString> seen;
    for (const TCliSong& song : std::as_const(songs))
        seen.insert(song.Id);
    int found = 0;
    for (int page = 1;; ++page) {
        TSearchAnswer answer;
        const int rc = browse.Search(address, page, answer);
        if (rc != 0)
            return rc;
        if (page == 1)
            list = ListOf(answer);
        int added = 0;
        for (const TCliSong& song : NamedSongs(answer, address)) {
            ++found;
            if (seen.contains(song.Id))
                continue;
            seen.insert(song.Id);
            songs.append(song);
            ++added;
        }
        // A page that added nothing new would only repeat itself.
        if (added == 0 || !answer.Pages.contains(QString::number(page + 1)))
            break;
        if (page == KMaxListPages) {
            PrintError(QStringLiteral("%1: the list goes on past %2 entries; the rest is left out")
                           .arg(address)
                           .arg(found));
            incomplete = true;
            break;
        }
    }
    if (found == 0) {
        PrintError(address + QLatin1String(": the extractor lists no entries there"));
        incomplete = true;
    }
    return 0;
}

} // namespace

int DownloadCommand(const TCliArgs& args, TCliEngine& engine)
{
    QList<TCliSong> songs;
    std::optional<TCliList> list;
    bool incomplete = false;
    QList<QPair<QString, QString>> failed; // addresses the extractor had no answer for
    if (args.Command == QLatin1String("get")) {
        TCliBrowse browse(engine);
        TSearchAnswer answer;
        const int page = args.IntOption(QStringLiteral("page"), 1);
        const int rc = browse.Search(args.Operands.first(), page, answer);
        if (rc != 0)
            return rc;
        if (args.Has(QStringLiteral("all"))) {
            if (answer.Entries.isEmpty()) {
                PrintError(QStringLiteral("the search shows no entries on page %1").arg(page));
                return 1;
            }
            songs = NamedSongs(answer, args.Operands.first());
            TCliDownload download(engine);
            return download.Run(songs, args, TCliPage{args.Operands.first(), page}, ListOf(answer));
        }
        const int pick = args.IntOption(QStringLiteral("pick"), 1);
        if (pick > answer.Entries.size()) {
            PrintError(QStringLiteral("the search shows %1 entries, none at %2")
                           .arg(answer.Entries.size())
                           .arg(pick));
            return 1;
        }
        songs.append(NamedSongs(answer, args.Operands.first()).value(pick - 1));
    } else {
        // Without --title a file is named after the song's title as the site
        // tells it, else after its identifier (never "undefined").
        TCliBrowse browse(engine);
        const QStringList& operands = args.Operands;
        for (qsizetype i = 0; i < operands.size(); ++i) {
            const QString& id = operands.at(i);
            if (IsWebAddress(id)) {
                // Videos' addresses in a row are listed in one run, whose answers
                // also serve their downloads; an address that fails there fails
                // alone. A list among them is read page after page on its own.
                QStringList addresses{id};
                while (i + 1 < operands.size() && IsWebAddress(operands.at(i + 1)))
                    addresses.append(operands.at(++i));
                if (addresses.size() > 1) {
                    TSearchAnswer answer;
                    const int rc = browse.Search(addresses.join(QLatin1Char(' ')), 1, answer);
                    if (rc != 0)
                        return rc;
                    if (answer.OnlyVideos) {
                        songs.append(NamedSongs(answer, addresses.join(QLatin1Char(' '))));
                        failed += answer.Failed;
                        continue;
                    }
                }
                for (const QString& address : std::as_const(addresses)) {
                    const int rc = AddressSongs(browse, address, songs, incomplete, list);
                    if (rc != 0)
                        return rc;
                }
                continue;
            }
            QString title;
            if (!args.Has(QStringLiteral("title")))
                title = browse.SongTitle(id);
            TCliSong song{id, LinkTitleOfTyped(title.isEmpty() ? id : title), 0};
            // The site's own title reads as its song would be named in the window.
            if (!title.isEmpty()) {
                TUrlInfo info;
                info.Title = song.LinkTitle;
                NameSong(info, SongOfLink(nullptr, info));
                song.LinkTitle = info.Title;
                song.Artist = info.Artist;
            }
            songs.append(song);
        }
        // Numbered as a list only when one list address was all that was asked for.
        if (args.Operands.size() != 1)
            list.reset();
    }
    const auto tellFailed = [&failed] {
        for (const auto& [address, why] : std::as_const(failed))
            PrintError(address + QLatin1String(": failed at resolve: ") + why);
    };
    if (songs.isEmpty()) {
        tellFailed();
        if (!incomplete && failed.isEmpty())
            PrintError(QStringLiteral("nothing to download"));
        return 1;
    }
    TCliDownload download(engine);
    const int rc = download.Run(songs, args, std::nullopt, list);
    tellFailed();
    return rc == 0 && (incomplete || !failed.isEmpty()) ? 1 : rc;
}
