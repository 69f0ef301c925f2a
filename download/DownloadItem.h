// TDownloadItem: one download task - where to fetch from, where to store the
// answer, how to get from the first address to the media address (redirect
// options), its state and progress, and the free name=value lines the front
// end keeps with it. Lives on the thread that owns its list.
#pragma once

#include "ExtractorTrouble.h"
#include "HttpTypes.h"
#include "KTStrings.h"
#include "MDTypes.h"
#include "RequestSettings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class THttpDownloadThread;
class TYoutubeFLVGet;
enum class ERangeAnswer;

class TDownloadItem : public QObject, public TRequestProperties
{
    Q_OBJECT
public:
    explicit TDownloadItem(QObject* parent = nullptr);
    ~TDownloadItem() override; // aborts without state events; no worker outlives the task

    TTaskId Id() const { return FId; }

    // Starts the next fetch: the first address as text when a redirect is pending, else as a file.
    void Download();
    void StartFile();
    void StartString();
    // Stops the task (KAbort, then KReady) and restores its first address and redirect options.
    void Abort();
    // As Abort, with KReady as the only state change.
    void Reset();
    // Back to the first address and redirect options, ready to start again
    // from the first byte.
    void ReDownload();
    // Stops a task that has not ended (KPaused) and keeps its file and its
    // media address, so that Unpause continues where it stopped. False when
    // the task has finished, failed or is paused already.
    bool Pause();
    // A paused task becomes ready again; the scheduler continues it.
    bool Unpause();

    // The next file fetch continues the file from its present size with a
    // range request instead of emptying it. Pause sets it; a task loaded
    // from the list of an earlier run may be given it. A stream that turns
    // out to have expired is resolved again, one of another length or
    // without range support is fetched from zero.
    bool ContinuePartial() const { return FContinue; }
    void SetContinuePartial(bool v) { FContinue = v; }
    // The media stream's full length as last announced (0: not known); kept
    // in the comment line "StreamSize" so that it outlives the program, with
    // "StreamValidator", what identifies the stream (see TStreamRecord).
    qint64 StreamSize() const;

    // The resolver's answers for a KYouTube redirect.
    void StreamURIGot(const QString& aURL);
    void StreamFailed();

    // The request properties (URL, FileName, Agent - "MultiDownloader" unless
    // set - and the rest) come from TRequestProperties.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    TNameValueList& Comment() { return FComment; }
    const TNameValueList& Comment() const { return FComment; }
    EDownloadState DownloadState() const { return FDownloadState; }
    EDownloadType DownloadType() const { return FDownloadType; }
    void SetDownloadType(EDownloadType v) { FDownloadType = v; }
    int ProgressPercent() const { return FProgressPercent; }
    void SetProgressPercent(int v) { FProgressPercent = v; }
    QString ResultString() const { return FResultString; }
    // Why the task last failed, in words for a tooltip or a log line ("HTTP
    // 404 Not Found", "could not write the tags"); empty when it has not.
    // Cleared when the task starts again.
    QString FailReason() const { return FFailReason; }
    // While the site makes the media wait (it is available only from a time
    // on): that time in Unix seconds; 0 when the task does not wait.
    qint64 StartsAt() const { return FStartsAt; }
    // A failed resolution's trouble as the extractor named it (a bot check,
    // a sign-in...); KNone for every other failure.
    EExtractorTrouble FailTrouble() const { return FFailTrouble; }
    void SetFailReason(const QString& v) { FFailReason = v; }
    TRedirOptions RedirectOptions() const { return FRedirectOptions; }
    void SetRedirectOptions(const TRedirOptions& v) { FRedirectOptions = v; }
    const TRedirOptions& OrgRedirectOptions() const { return FOrgRedirectOptions; }
    void SetOrgRedirectOptions(const TRedirOptions& v) { FOrgRedirectOptions = v; }
    bool WaitThread() const { return FWaitThread; }
    void SetWaitThread(bool v) { FWaitThread = v; }
    int YoutubeVideoFmt() const { return FYoutubeVideoFmt; }
    void SetYoutubeVideoFmt(int v) { FYoutubeVideoFmt = v; }
    // The task's own resolver, made on first use.
    TYoutubeFLVGet* FLVGet() const;
    // The resolver's OnBeforeGet, kept for a resolver not made yet.
    void SetOnBeforeFlvGet(const TNotifyEvent& v);
    // The address of the first start; empty until the task has been started.
    QString URLOrg() const { return FURLOrg; }
    bool Running() const { return FThread != nullptr; }
    // The task's resolver is working on its stream address.
    bool Resolving() const;
    void SetOnLog(const TOnLog& v) { FOnLog = v; }

    // Used by the list file reader: the stored state without any event.
    void LoadState(EDownloadState aState) { FDownloadState = aState; }

    TOnItemProgressEvent OnProgress;
    TOnItemDoneFileEvent OnDoneFile;
    TOnItemDoneStringEvent OnDoneString;
    TOnItemStateChangedEvent OnStateChanged;
    TNotifyEvent OnError;
    TOnRedirectEvent OnRedirectEvent;

private:
    const TTaskId FId;

    void SetState(EDownloadState aState);
    void Start(bool toFile);
    void Stop(EDownloadState aState);
    void ThreadTerminated(THttpDownloadThread* worker);
    void RedirectStep();
    // After a failed file fetch of a continued download: resolves again or
    // starts from zero when the answer calls for it. True when a fetch runs again.
    bool Recover(ERangeAnswer answer);
    // The comment lines "StreamSize" and "StreamValidator"; total 0 clears both.
    void SetStreamRecord(qint64 total, const QByteArray& validator);
    // Stops the worker (waiting for its end when asked) and the resolution;
    // true when either was running.
    bool LetGo(bool waitForWorker);
    // The first address and redirect options again, for the next start.
    void BackToFirstAddress();
    void ForgetPartial();

    QString FCaption;
    TNameValueList FComment;
    EDownloadState FDownloadState = KNone;
    EDownloadType FDownloadType = KFile;
    int FProgressPercent = 0;
    QString FResultString;
    QString FFailReason;
    TRedirOptions FRedirectOptions;
    TRedirOptions FOrgRedirectOptions;
    bool FWaitThread = false;
    int FYoutubeVideoFmt = -1;
    mutable std::unique_ptr<TYoutubeFLVGet> FFLVGet;
    TNotifyEvent FOnBeforeFlvGet;

    QString FURLOrg;
    QString FYouTubeId;
    QString FStreamURL;        // the media address of the last file fetch
    bool FContinue = false;    // see ContinuePartial
    bool FReuseStream = false; // the next file fetch goes to a kept media address
    bool FFetchReused = false; // the running file fetch went to a kept media address
    int FRecoveries = 0;       // re-resolutions and restarts since the task was started
    std::unique_ptr<THttpDownloadThread> FThread;
    // Stopped workers, kept until their end arrives so that no late report can
    // be mistaken for the current worker's.
    std::vector<std::unique_ptr<THttpDownloadThread>> FDropped;
    bool FResult = false;
    bool FAbort = false;
    bool FDestroyFlag = false;
    bool FResolving = false; // the resolver works for this task's current start
    qint64 FStartsAt = 0;    // see StartsAt
    EExtractorTrouble FFailTrouble = EExtractorTrouble::KNone;
    int FWaitRound = 0;     // a wait's timer is for this round only
    int FRedirectSteps = 0; // redirect steps since the task was started
    TOnLog FOnLog;
};
