// TDownloadSession: one run of the download side, shared by the window and
// the command-line tool. It owns the current information, the scheduler with
// its task list, the hand-off and completion chain, and the task list file,
// and turns the scheduler's single-listener callbacks into Qt signals that any
// number of views can follow. QtCore only.
#pragma once

#include "Loudness.h"
#include "MDTypes.h"
#include "SongRecord.h"
#include "uMDDef.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class TCurrentInfo;
class TDownloadHandoff;
class TDownloadItem;
class TDownloadList;
class TLeftoverScan;
class TResolveAhead;
class TMultiDownloader;
class TMultiDownloaderScheduler;
struct TSongRequest;

// Bytes of a task's current download as its worker last reported them.
struct TTaskProgress
{
    qint64 Total = 0; // 0 when the server did not say
    qint64 Readed = 0;
};

class TDownloadSession : public QObject
{
    Q_OBJECT
public:
    // showMessage shows a "MsgBox." key to the user (the engine's ShowMessageEx
    // in the window, a line on standard error in the tool).
    explicit TDownloadSession(TShowMessage showMessage, QObject* parent = nullptr);
    // Stops every task and conversion without state signals.
    ~TDownloadSession() override;

    TCurrentInfo& CurrentInfo() { return *FCurrentInfo; }
    // Where messages naming a file or folder go ("{1}" filled in); without
    // it they fall back to the plain message.
    void SetShowMessageArgs(std::function<void(const QString& key, const QStringList& args)> show);
    // Tasks as a list file or an earlier run leaves them (state, lines, files
    // as the item says), appended without starting; false (and the item is
    // gone) when the list refuses it: same unfinished address or same file.
    // Raises ListChanged.
    bool AppendTask(std::unique_ptr<TDownloadItem> item);
    // A ready task fetching url itself into mediaFile, or (AppendVideoTask)
    // resolving url into the video's media stream first; song holds its
    // comment lines. Nothing starts before Resume. Raise ListChanged.
    bool AppendMediaTask(const QString& url, const QString& mediaFile, const TNameValueList& song);
    bool AppendVideoTask(const QString& url, const QString& mediaFile, const TNameValueList& song);
    // Replaces the comment lines of task index (its song, see TSongRecord).
    void SetTaskComment(int index, const TNameValueList& lines);
    // Why task index failed, for its row (the download's own reason otherwise).
    void SetTaskFailReason(int index, const QString& reason);
    int TaskCount() const;
    const TDownloadItem* Task(int index) const;
    // The identity of task index (none outside the list), and the row that task
    // holds now (-1 when it is gone): rows move and shift, ids stay.
    TTaskId TaskId(int index) const;
    int TaskRow(TTaskId id) const;
    // The song of task index as its comment lines keep it (empty outside the list).
    TSongRecord TaskSong(int index) const;
    // Whether a task in the list saves its song to savePath (exactly): the
    // name is taken, whichever task holds it.
    bool SaveNameHeld(const QString& savePath) const;
    // The song's conversion has started or waits for a core, and it is not tagged yet.
    bool IsConverting(const QString& savePath) const;
    // Cancels running conversions; converted files waiting for their tags get them now.
    void StopConversions();
    // No thumbnail is fetched for a cover, whatever the settings say (the tool's --no-cover).
    void SetCoverArtDisabled(bool value);
    // What conversions do about loudness, whatever "Settings.Loudness" says (the tool's --loudness).
    void SetLoudness(TLoudnessMode mode);
    // How long a song's tags wait for its thumbnail before going without a cover.
    void SetCoverGraceMs(int value);
    bool IsWaitingForCover(const QString& savePath) const;
    // Conversions at once at most (the machine's cores by default) and those running now.
    void SetMaxConversions(int value);
    int RunningConversions() const;
    // What the end of task index's download sets off: its media file goes to
    // the converter (ConversionStarted). The engine calls it; public so that
    // a test can end a download of a task in a given state.
    void TaskDownloaded(int index, const QString& mediaFile, const QString& result, qint64 length);
    TTaskProgress Progress(int index) const;

    // Refills the search information (TCurrentInfo::GetMDInfo); false when
    // the constant settings lack it (the user has been told).
    bool LoadSearchInfo();

    // The song as the request describes it, appended and started. The
    // handed record (target, temporary file) and the new task's id, or none
    // when the list refused it.
    TUrlInfo Download(const TUrlInfo& info, const TSongRequest& request, TTaskId* task = nullptr);

    int MaxTasks() const;
    // Applies the limit at once: tasks beyond it wait, free slots start.
    void SetMaxTasks(int value);
    void Resume();
    void StopAll();
    bool IsDownloading() const;
    int UnfinishedTasksCount() const;
    // Tasks a run left unfinished without the user's say: neither finished
    // nor paused on purpose.
    int InterruptedTasksCount() const;

    // List commands of the window; each raises ListChanged.
    void Restart(int index);
    void RemoveTask(int index);
    void MoveUp(int index);
    void MoveDown(int index);
    void ClearFinished();
    void ClearAll();
    // Removes every task that has not finished (the answer No to restarting them).
    void ClearUnfinished();
    // Removes the interrupted tasks; paused ones stay, paused.
    void ClearInterrupted();

    // Pause keeps a task's partial file and media address and frees its slot
    // (the task shows KPaused; the scheduler leaves it alone); ResumeTask
    // makes it ready again and it continues with a range request. False
    // when the task cannot be paused (finished, failed, paused) or is not paused.
    bool PauseTask(int index);
    bool ResumeTask(int index);
    void PauseAll();
    void ResumeAll();

    // "downloadlist.sav" in the user data folder (TCurrentInfo::DownloadListFileName).
    QString TaskListFileName() const;
    // Appends the tasks of the list file; false when it exists but cannot be
    // read. Entries whose files lie outside the temporary folder, or whose
    // target is not an absolute ".mp3" path, are dropped (debug log). The
    // first load also starts removing what a killed earlier run left behind,
    // on a thread of its own (LeftoversRemoved when done).
    bool LoadTaskList();
    bool SaveTaskList() const;

    // The exit sequence: stops tasks and conversions, saves the task list,
    // empties the temporary folder. Safe to call twice.
    void Shutdown();

signals:
    // The start's search for a killed earlier run's leftovers ended: removed files.
    void LeftoversRemoved(int removed);
    void TaskStateChanged(int index, int state);
    // Every task whose bytes moved since the last signal; at most ten a second.
    void TasksProgressed(const QList<int>& indexes);
    // Rows were added, removed, moved or reset: views read the list again.
    void ListChanged();
    // A downloaded task's file went to the converter.
    void ConversionStarted(const QString& savePath);
    // The song's file and its task (TaskRow finds its row; none when the
    // task was removed while its song converted).
    void ConversionFailed(const QString& savePath, TTaskId task);
    void SongTagged(const QString& savePath, TTaskId task);
    // The converted file is there but its tags could not be written: the
    // song is not done. The task's FailReason() says why (for the row's tooltip).
    void TaggingFailed(const QString& savePath, TTaskId task);
    // The song's tags go without a cover: why (no thumbnail, not a picture).
    void CoverMissing(const QString& savePath, TTaskId task, const QString& why);
    // A resolver (the scheduler's) is about to run: the player copies the same settings.
    void BeforeFlvGet(QObject* resolver);
    void Log(const QString& line);

private:
    void DropFinishedMedia(TTaskId task);
    void Wire();
    TDownloadItem* ItemAt(int index);
    // The engine's list; whoever changes it through the first one makes the
    // index of save names stale.
    TDownloadList& List();
    const TDownloadList& List() const;
    void ForgetRemovedBytes();
    QStringList UnfinishedMedia() const;
    void NoteProgress(int index);
    void FlushProgress();

    TShowMessage FShowMessage;
    std::unique_ptr<TCurrentInfo> FCurrentInfo;
    std::unique_ptr<TMultiDownloader> FDownloader;
    std::unique_ptr<TMultiDownloaderScheduler> FScheduler;
    std::unique_ptr<TDownloadHandoff> FHandoff;
    QSet<int> FProgressed;
    QHash<const TDownloadItem*, TTaskProgress> FBytes;
    QTimer FProgressTimer;
    bool FLeftoversRemoved = false;
    std::unique_ptr<TLeftoverScan> FLeftoverScan;
    std::unique_ptr<TResolveAhead> FResolveAhead; // queued songs' addresses, before their turn
    QDateTime FStarted = QDateTime::currentDateTime();
    bool FShutDown = false;
};

// The guards LoadTaskList puts on a list read from its file.
// Whether a task read from the task list file may be loaded: its media file
// must lie directly in the temporary folder and its "SavePath" must be an
// absolute ".mp3" path, so that a planted list cannot make a task write
// anywhere else. why receives the reason of a refusal.
bool IsLoadableTask(const QString& mediaFile, const TNameValueList& comment, const QString& tempFolder,
                    QString* why = nullptr);
// Makes the list apply IsLoadableTask to every task it loads, logging each
// dropped one in the debug log.
void GuardLoadedTasks(TDownloadList& list);
// A loaded task is "finished" once its download ended; its MP3 may never have
// been made (the program was killed while converting, the list being written
// as it changes) or may be gone since. Such tasks are shown failed, with the
// reason, so that the list offers "Download again" instead of a song that is not there.
void FailFinishedWithoutMp3(TDownloadList& list);
