#include "DownloadSession.h"

#include "AppSettingKeys.h"
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "ExtractorAnswer.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "LeftoverScan.h"
#include "MultiDownloader.h"
#include "MultiDownloaderScheduler.h"
#include "ResolveAhead.h"
#include "SongRecord.h"
#include "TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

const QString kMp3 = QStringLiteral(".mp3");

// Progress of every row reaches the views at most this often.
constexpr int kProgressIntervalMs = 100;

// A task resolving, downloading or waiting for a slot: one that will soon end
// its download and want a core to convert.
bool HasActiveTask(const TDownloadList& tasks, int exceptTask)
{
    // Paused, finished and failed tasks do not count, as they will not ask for a core by
    // themselves. An exceptTask of -1 matches no row, so then the whole list is looked at.
    const int count = tasks.ItemCount();
    for (int i = 0; i < count; ++i) {
        if (i == exceptTask)
            continue;
        switch (tasks.GetItem(i)->DownloadState()) {
        case KReady:
        case KRedirecting:
        case KBeforeConnecting:
        case KDownloading:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

TDownloadSession::TDownloadSession(TShowMessage showMessage, QObject* parent)
    : QObject(parent), FShowMessage(std::move(showMessage)),
      FCurrentInfo(std::make_unique<TCurrentInfo>(FShowMessage)),
      FDownloader(std::make_unique<TMultiDownloader>()),
      FScheduler(std::make_unique<TMultiDownloaderScheduler>(*FDownloader)),
      FHandoff(std::make_unique<TDownloadHandoff>(*FScheduler, *FCurrentInfo, FShowMessage)),
      FResolveAhead(std::make_unique<TResolveAhead>())
{
    if (TKTSettings* settings = GetSettings())
        FCurrentInfo->DownloadListFileName =
            JoinPath(settings->UserDataPath(), QStringLiteral("downloadlist.sav"));
    FProgressTimer.setSingleShot(true);
    FProgressTimer.setInterval(kProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, &TDownloadSession::FlushProgress);
    Wire();
}

TDownloadSession::~TDownloadSession()
{
    // The scan's Finished is connected to a signal of this object, so it goes before the teardown
    // starts.
    FLeftoverScan.reset();
    // No view may hear of the teardown: the scheduler's callbacks go first.
    FDownloader->OnStateChanged = nullptr;
    FDownloader->OnProgress = nullptr;
    FDownloader->OnFinishedEvent = nullptr;
    FDownloader->OnRedirectEvent = nullptr;
    FDownloader->OnBeforeFlvGet = nullptr;
    FDownloader->OnLog = nullptr;
    // Conversions first (they read the tasks), then the tasks and their workers.
    FHandoff.reset();
    FScheduler.reset();
    FDownloader.reset();
}

void TDownloadSession::SetShowMessageArgs(
    std::function<void(const QString& key, const QStringList& args)> show)
{
    FHandoff->SetShowMessageArgs(std::move(show));
}

TDownloadList& TDownloadSession::List()
{
    // The caller may change the rows through this reference, so the scheduler must drop what it
    // remembers of them first. The const overload below leaves that alone, as do the const methods
    // that go through it.
    FScheduler->ForgetIndex();
    return *FDownloader->DownloadList();
}

const TDownloadList& TDownloadSession::List() const
{
    return *FDownloader->DownloadList();
}

// Takes the task over only when the list accepts it. A refused task is still held by the
// unique_ptr and is freed on return; a null one is refused without touching the list.
bool TDownloadSession::AppendTask(std::unique_ptr<TDownloadItem> item)
{
    if (!item || !List().Append(item.get()))
        return false;
    item.release(); // the list owns it now
    emit ListChanged();
    return true;
}

bool TDownloadSession::AppendMediaTask(const QString& url, const QString& mediaFile,
                                       const TNameValueList& song)
{
    // The task goes straight to the downloader, past the scheduler, which must therefore be told
    // that the rows change. AppendVideoTask goes through the scheduler and needs no such call.
    FScheduler->ForgetIndex();
    if (!FDownloader->Append(url, mediaFile, false, KDirect, QString()))
        return false;
    // A new task is the last row. Its song lines are written before ListChanged, so that a view
    // reading the row on that signal finds them.
    FScheduler->SetTaskComment(TaskCount() - 1, song);
    emit ListChanged();
    return true;
}

bool TDownloadSession::AppendVideoTask(const QString& url, const QString& mediaFile,
                                       const TNameValueList& song)
{
    if (!FScheduler->AppendTask(url, mediaFile, KYouTube))
        return false;
    FScheduler->SetTaskComment(TaskCount() - 1, song);
    emit ListChanged();
    return true;
}

void TDownloadSession::SetTaskComment(int index, const TNameValueList& lines)
{
    FScheduler->SetTaskComment(index, lines);
}

void TDownloadSession::SetTaskFailReason(int index, const QString& reason)
{
    FScheduler->SetTaskFailReason(index, reason);
}

int TDownloadSession::TaskCount() const
{
    return List().ItemCount();
}

const TDownloadItem* TDownloadSession::Task(int index) const
{
    // A row outside the list gives null rather than an error; TaskSong turns that into an empty
    // record and Progress into zero-initialised or default byte counts.
    return index >= 0 && index < TaskCount() ? List().GetItem(index) : nullptr;
}

TTaskId TDownloadSession::TaskId(int index) const
{
    const TDownloadItem* item = Task(index);
    return item ? item->Id() : TTaskId();
}

int TDownloadSession::TaskRow(TTaskId id) const
{
    for (int i = 0; id && i < TaskCount(); ++i) {
        if (List().GetItem(i)->Id() == id)
            return i;
    }
    return -1;
}

TSongRecord TDownloadSession::TaskSong(int index) const
{
    const TDownloadItem* item = Task(index);
    return item ? TSongRecord::FromComment(item->Comment()) : TSongRecord();
}

bool TDownloadSession::SaveNameHeld(const QString& savePath) const
{
    return FScheduler->SaveNameHeld(savePath);
}

bool TDownloadSession::IsConverting(const QString& savePath) const
{
    return FHandoff->IsConverting(savePath);
}

void TDownloadSession::StopConversions()
{
    FHandoff->StopConversions();
}

void TDownloadSession::SetCoverArtDisabled(bool value)
{
    FHandoff->SetCoverArtDisabled(value);
}

void TDownloadSession::SetLoudness(TLoudnessMode mode)
{
    FHandoff->SetLoudness(mode);
}

void TDownloadSession::SetCoverGraceMs(int value)
{
    FHandoff->SetCoverGraceMs(value);
}

bool TDownloadSession::IsWaitingForCover(const QString& savePath) const
{
    return FHandoff->IsWaitingForCover(savePath);
}

void TDownloadSession::SetMaxConversions(int value)
{
    FHandoff->SetMaxConversions(value);
}

int TDownloadSession::RunningConversions() const
{
    return FHandoff->RunningConversions();
}

void TDownloadSession::TaskDownloaded(int index, const QString& mediaFile, const QString& result,
                                      qint64 length)
{
    // The hand-off takes 32 bits, and a length of 0 means to it that there is nothing to convert.
    // A plain cast would turn exactly 4 GiB (4294967296) into 0 and lose the song; clamped, it
    // arrives as 4294967295. Negative lengths become 0.
    FHandoff->mdDownloaderFinishedEvent(index, mediaFile, result,
                                        quint32(std::clamp<qint64>(length, 0, UINT32_MAX)));
    // Asked after the hand-off has run: for an empty download it queued nothing, so IsConverting
    // is false and no start is announced.
    if (const TDownloadItem* item = Task(index)) {
        const QString savePath = item->Comment().Value(SongKey::SavePath);
        if (FHandoff->IsConverting(savePath))
            emit ConversionStarted(savePath);
    }
}

TTaskProgress TDownloadSession::Progress(int index) const
{
    // Null is never a key in FBytes, since OnProgress stores bytes for existing tasks only, so a
    // missing row yields the default value.
    return FBytes.value(Task(index));
}

bool TDownloadSession::LoadSearchInfo()
{
    return FCurrentInfo->GetMDInfo();
}

void TDownloadSession::Wire()
{
    TMultiDownloader& md = *FDownloader;
    md.OnStateChanged = [this](QObject*, int index, EDownloadState state) {
        // Views see a task's last bytes before the state that follows them.
        if (FProgressed.contains(index)) {
            FProgressTimer.stop();
            FlushProgress();
        }
        emit TaskStateChanged(index, int(state));
    };
    md.OnProgress = [this](QObject*, int index, qint64 total, qint64 readed) {
        if (const TDownloadItem* item = Task(index))
            FBytes.insert(item, {total, readed});
        NoteProgress(index);
    };
    md.OnFinishedEvent = [this](QObject*, int index, const QString& fileName, const QString& result,
                                qint64 length) { TaskDownloaded(index, fileName, result, length); };
    // Tasks of the custom theme come only from an older list file: their first
    // answer names the real address as name=value lines.
    md.OnRedirectEvent = [](QObject*, const QString& resultContent, QString& url, TRedirOptions& option) {
        TNameValueList lines;
        lines.SetText(resultContent);
        option.YesINeedRedirect = true;
        option.RedirectTheme = KYouTube;
        const QString redirect = lines.Value(QStringLiteral("RedirectURL"));
        url = redirect.isEmpty() ? lines.Value(QStringLiteral("DownloadURL")) : redirect;
    };
    md.OnBeforeFlvGet = [this](QObject* sender) {
        TDownloadHandoff::mdDownloaderBeforeFlvGet(sender);
        emit BeforeFlvGet(sender);
    };
    // Log lines come from worker threads; the signal crosses to the session's thread.
    md.OnLog = [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { emit Log(line); }, Qt::QueuedConnection);
    };
    FHandoff->SetOtherWork([this](int exceptTask) { return HasActiveTask(List(), exceptTask); });
    // A song is done once its MP3 is tagged and in place: its downloaded
    // media (megabytes each) goes at once, not at exit, but only after the
    // song is told (and archived), so that a run cut short in between leaves
    // the kept file by which the next run knows the MP3 as its own.
    connect(FHandoff.get(), &TDownloadHandoff::SongTagged, this,
            [this](const QString& savePath, TTaskId task) {
                emit SongTagged(savePath, task);
                DropFinishedMedia(task);
            });
    connect(FHandoff.get(), &TDownloadHandoff::TaggingFailed, this, &TDownloadSession::TaggingFailed);
    connect(FHandoff.get(), &TDownloadHandoff::ConversionFailed, this, &TDownloadSession::ConversionFailed);
    connect(FHandoff.get(), &TDownloadHandoff::CoverMissing, this, &TDownloadSession::CoverMissing);
}

void TDownloadSession::DropFinishedMedia(TTaskId task)
{
    const TDownloadItem* item = Task(TaskRow(task));
    if (item && !item->Running() && !item->FileName().isEmpty())
        TempNames::RemoveOwnFile(item->FileName(), {TempNames::KMedia});
}

void TDownloadSession::NoteProgress(int index)
{
    // A set, so a row that reports many times within one interval is sent once. An active timer is
    // not restarted: with bytes arriving every 30 ms, restarting would push the 100 ms timeout
    // back without end.
    FProgressed.insert(index);
    if (!FProgressTimer.isActive())
        FProgressTimer.start();
}

void TDownloadSession::FlushProgress()
{
    if (FProgressed.isEmpty())
        return;
    // Copied and cleared before the signal, so that progress noted while listeners run goes into
    // the next batch instead of being wiped. A set has no order, hence the sort.
    QList<int> indexes(FProgressed.cbegin(), FProgressed.cend());
    FProgressed.clear();
    std::sort(indexes.begin(), indexes.end());
    // Rows may have gone since the bytes moved.
    indexes.erase(
        std::remove_if(indexes.begin(), indexes.end(), [this](int i) { return i < 0 || i >= TaskCount(); }),
        indexes.end());
    if (!indexes.isEmpty())
        emit TasksProgressed(indexes);
}

TUrlInfo TDownloadSession::Download(const TUrlInfo& info, const TSongRequest& request, TTaskId* task)
{
    const int before = TaskCount();
    // Before the hand-off, which may start the song at once: it then waits
    // for the run that resolves it together with the songs queued with it.
    if (IsWebAddress(info.Id))
        FResolveAhead->Add(info.Id);
    const TUrlInfo handed = FHandoff->Download(info, request);
    // The hand-off appends its task last.
    if (task)
        *task = TaskCount() > before ? TaskId(TaskCount() - 1) : TTaskId();
    if (TaskCount() != before)
        emit ListChanged();
    return handed;
}

int TDownloadSession::MaxTasks() const
{
    return FDownloader->MaxTasks();
}

void TDownloadSession::SetMaxTasks(int value)
{
    // Resumed at once, so that a raised limit fills its new slots without waiting for a download
    // to end.
    FDownloader->SetMaxTasks(std::clamp(value, AppKey::MaxTasksLowest, AppKey::MaxTasksHighest));
    FDownloader->Resume();
}

void TDownloadSession::Resume()
{
    FDownloader->Resume();
}

void TDownloadSession::StopAll()
{
    FDownloader->StopAll();
}

bool TDownloadSession::IsDownloading() const
{
    return FDownloader->IsDownloading();
}

int TDownloadSession::UnfinishedTasksCount() const
{
    return FDownloader->UnfinishedTasksCount();
}

int TDownloadSession::InterruptedTasksCount() const
{
    // Whatever is neither finished nor paused counts, tasks still running included.
    // ClearInterrupted uses the same test, so this is the number of rows it would remove.
    int count = 0;
    for (int i = 0; i < TaskCount(); ++i) {
        const EDownloadState state = List().GetItem(i)->DownloadState();
        if (state != KFinished && state != KPaused)
            ++count;
    }
    return count;
}

void TDownloadSession::Restart(int index)
{
    if (TDownloadItem* item = ItemAt(index)) {
        item->ReDownload();
        FDownloader->Resume();
    }
}

void TDownloadSession::RemoveTask(int index)
{
    TDownloadItem* item = ItemAt(index);
    if (!item)
        return;
    // The rows below move up by one: after row 2 goes, the old row 3 is row 2, and a noted number
    // would name the wrong task. The bytes of the other tasks stay, as they are keyed by pointer.
    FProgressed.clear();
    FBytes.remove(item);
    // Copied now, because the item goes with its row. The file is removed after that, against the
    // shortened list, so that one another task still names is kept.
    const QString media = item->FileName();
    List().RemoveByIndex(index);
    RemoveMediaFiles({media}, List());
    FDownloader->Resume();
    emit ListChanged();
}

void TDownloadSession::MoveUp(int index)
{
    if (index <= 0 || index >= TaskCount())
        return;
    List().MoveUp(index);
    emit ListChanged();
}

void TDownloadSession::MoveDown(int index)
{
    // The last row has nowhere to go: with three rows, index 2 is refused.
    if (index < 0 || index + 1 >= TaskCount())
        return;
    List().MoveDown(index);
    emit ListChanged();
}

void TDownloadSession::ClearFinished()
{
    List().ClearCompleted();
    ForgetRemovedBytes();
    emit ListChanged();
}

void TDownloadSession::ClearAll()
{
    FProgressed.clear();
    FBytes.clear();
    // The names must be collected while the rows exist; after the clearing nothing would tell
    // which files were theirs.
    const QStringList media = UnfinishedMedia();
    List().ClearAll();
    RemoveMediaFiles(media, List());
    emit ListChanged();
}

void TDownloadSession::ClearUnfinished()
{
    const QStringList media = UnfinishedMedia();
    List().ClearInCompleted();
    RemoveMediaFiles(media, List());
    ForgetRemovedBytes();
    emit ListChanged();
}

void TDownloadSession::ClearInterrupted()
{
    const QStringList media = UnfinishedMedia();
    // From the end, so that a removal does not shift rows still to be visited. Counting upwards
    // would skip the row after each one removed.
    for (int i = TaskCount() - 1; i >= 0; --i) {
        const EDownloadState state = List().GetItem(i)->DownloadState();
        if (state != KFinished && state != KPaused)
            List().RemoveByIndex(i);
    }
    // A paused task still names its file, which therefore stays.
    RemoveMediaFiles(media, List());
    ForgetRemovedBytes();
    emit ListChanged();
}

QStringList TDownloadSession::UnfinishedMedia() const
{
    const QSet<QString> files = UnfinishedMediaFiles(List());
    return {files.cbegin(), files.cend()};
}

QString TDownloadSession::TaskListFileName() const
{
    return FCurrentInfo->DownloadListFileName;
}

bool TDownloadSession::LoadTaskList()
{
    // Set before loading, because the list asks AcceptLoadedTask about the tasks as it reads them.
    GuardLoadedTasks(List());
    const bool ok = List().LoadFromFile(TaskListFileName());
    // Once per session: loading the list again does not start a second scan.
    if (!FLeftoversRemoved) {
        FLeftoversRemoved = true;
        QStringList folders;
        // Songs are converted under a temporary name in the target's own folder, so what a broken
        // run left behind lies there and not only in the temporary folder.
        for (int i = 0; i < TaskCount(); ++i)
            folders.append(QFileInfo(Task(i)->Comment().Value(SongKey::SavePath)).absolutePath());
        // Large target folders take a while; the scan leaves this run's files
        // and the loaded tasks' media alone, so nothing here waits for it.
        FLeftoverScan = std::make_unique<TLeftoverScan>();
        // Connected before Start, so that a scan which ends quickly is still heard.
        connect(FLeftoverScan.get(), &TLeftoverScan::Finished, this, &TDownloadSession::LeftoversRemoved);
        FLeftoverScan->Start(LeftoverPlaces(folders), FStarted,
                             ResumeDownloadsEnabled() ? UnfinishedMediaFiles(List()) : QSet<QString>());
    }
    MarkLoadedPartials(List());
    // Needs the loaded rows, and comes before ListChanged so that views see the corrected states.
    // The signal goes out even when loading failed.
    FailFinishedWithoutMp3(List());
    emit ListChanged();
    return ok;
}

bool TDownloadSession::SaveTaskList() const
{
    return List().SaveToFile(TaskListFileName());
}

void TDownloadSession::Shutdown()
{
    // A second call does nothing. The order matters: downloads stop first so that no new song
    // reaches the conversion queue, then converted songs get their tags while their tasks still
    // exist, then the list is saved with the resulting states, and the temporary folder is emptied
    // last.
    if (FShutDown)
        return;
    FShutDown = true;
    if (FLeftoverScan)
        FLeftoverScan->Stop();
    FDownloader->StopAll();
    FHandoff->StopConversions();
    SaveTaskList();
    // With the option on, unfinished tasks keep their bytes for the next run.
    ClearTempFolder(ResumeDownloadsEnabled() ? UnfinishedMediaFiles(List()) : QSet<QString>());
}

bool TDownloadSession::PauseTask(int index)
{
    // False when there is no such row or the task cannot be paused in its present state; the slots
    // are then left as they were.
    TDownloadItem* item = ItemAt(index);
    if (!item || !item->Pause())
        return false;
    // Its slot goes to the next waiting task.
    FDownloader->Resume();
    return true;
}

bool TDownloadSession::ResumeTask(int index)
{
    TDownloadItem* item = ItemAt(index);
    if (!item || !item->Unpause())
        return false;
    FDownloader->Resume();
    return true;
}

void TDownloadSession::PauseAll()
{
    // All first, so that no freed slot starts a task about to be paused.
    for (int i = 0; i < TaskCount(); ++i)
        List().GetItem(i)->Pause();
    FDownloader->Resume();
}

void TDownloadSession::ResumeAll()
{
    for (int i = 0; i < TaskCount(); ++i)
        List().GetItem(i)->Unpause();
    FDownloader->Resume();
}

void TDownloadSession::ForgetRemovedBytes()
{
    // A freed task's address may be reused by a new one: its bytes must not carry over.
    QSet<const TDownloadItem*> alive;
    // Call this after rows were removed. The old keys in FBytes may point to freed tasks, so they
    // are only compared with the living ones, never followed.
    for (int i = 0; i < TaskCount(); ++i)
        alive.insert(List().GetItem(i));
    // Row numbers noted before the removal may now mean other tasks.
    FProgressed.clear();
    for (auto it = FBytes.begin(); it != FBytes.end();)
        it = alive.contains(it.key()) ? std::next(it) : FBytes.erase(it);
}

TDownloadItem* TDownloadSession::ItemAt(int index)
{
    return index >= 0 && index < TaskCount() ? List().GetItem(index) : nullptr;
}

// The session later removes media files by the names its tasks hold and writes songs to their
// targets, so a stored row is taken only if both paths have the expected shape. On refusal the
// reason goes to why, which may be null.
bool IsLoadableTask(const QString& mediaFile, const TNameValueList& comment, const QString& tempFolder,
                    QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Compares whole path parts: "/music/../a.mp3" is caught, while a name such as
    // "wait...what.mp3" passes.
    const auto climbs = [](const QString& path) {
        const QStringList parts = path.split(QLatin1Char('/'));
        return parts.contains(QLatin1String("..")) || parts.contains(QLatin1String("."));
    };
    // The closing separator keeps a sibling folder out. With "/t/dl" as the folder, "/t/dl/a"
    // passes, "/t/dl2/a" fails the prefix, "/t/dl/sub/a" has a further slash, and "/t/dl/" names
    // no file.
    const QString folder = IncludeBackslash(QDir::cleanPath(tempFolder));
    if (tempFolder.isEmpty() || !mediaFile.startsWith(folder) || climbs(mediaFile) ||
        mediaFile.mid(folder.size()).contains(QLatin1Char('/')) || mediaFile.size() == folder.size())
        return refuse(QStringLiteral("media file outside the temporary folder: ") + mediaFile);
    const QString savePath = comment.Value(SongKey::SavePath);
    // The length test asks for at least one character besides the slash and the extension: "/.mp3"
    // has 5 and is refused, "/a.mp3" has 6 and passes. The extension is compared with case, so
    // "/a.MP3" is refused too.
    if (!savePath.startsWith(QLatin1Char('/')) || climbs(savePath) || savePath.contains(QChar(0)) ||
        !savePath.endsWith(kMp3) || savePath.size() <= kMp3.size() + 1)
        return refuse(QStringLiteral("target is not an absolute .mp3 path: ") + savePath);
    return true;
}

void GuardLoadedTasks(TDownloadList& list)
{
    // The temporary folder is captured when the guard is set; LoadTaskList sets it anew each time,
    // so a changed folder counts from the next load.
    list.AcceptLoadedTask = [folder = GetTempFolder()](const QString& mediaFile,
                                                       const TNameValueList& comment) {
        QString why;
        if (IsLoadableTask(mediaFile, comment, folder, &why))
            return true;
        KTDebugLog::Log(QStringLiteral("Task dropped from the list file: ") + why,
                        QStringLiteral("TaskList"));
        return false;
    };
}

void FailFinishedWithoutMp3(TDownloadList& list)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem* item = list.GetItem(i);
        const QString savePath = item->Comment().Value(SongKey::SavePath);
        // Finished speaks of the download, not the song: a run that ended during conversion leaves
        // such a row without its MP3. As failed, it no longer passes for done. Rows without a
        // target are left alone, as there is nothing to look for.
        if (item->DownloadState() != KFinished || savePath.isEmpty() || QFileInfo::exists(savePath))
            continue;
        item->LoadState(KFailed);
        item->SetFailReason(QStringLiteral("the MP3 is not there: it was never saved or has been moved"));
    }
}
