// TDownloadItem: one download task - where to fetch from, where to store the
// answer, how to get from the first address to the media address (redirect
// options), its state and progress, and the free name=value lines the front
// end keeps with it. Lives on the thread that owns its list.
#pragma once

#include "HttpTypes.h"
#include "KTStrings.h"
#include "MDTypes.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class THttpDownloadThread;
class TYoutubeFLVGet;

class TDownloadItem : public QObject
{
    Q_OBJECT
public:
    explicit TDownloadItem(QObject* parent = nullptr);
    ~TDownloadItem() override; // aborts without state events; no worker outlives the task

    // Starts the next fetch: the first address as text when a redirect is pending, else as a file.
    void Download();
    void StartFile();
    void StartString();
    // Stops the task (KAbort, then KReady) and restores its first address and redirect options.
    void Abort();
    // As Abort, with KReady as the only state change.
    void Reset();
    // Back to the first address and redirect options, ready to start again.
    void ReDownload();

    // The resolver's answers for a KYouTube redirect.
    void StreamURIGot(const QString& aURL);
    void StreamFailed();

    QString URL() const { return FURL; }
    void SetURL(const QString& v) { FURL = v; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    TNameValueList& Comment() { return FComment; }
    const TNameValueList& Comment() const { return FComment; }
    EDownloadState DownloadState() const { return FDownloadState; }
    EDownloadType DownloadType() const { return FDownloadType; }
    void SetDownloadType(EDownloadType v) { FDownloadType = v; }
    int ProgressPercent() const { return FProgressPercent; }
    void SetProgressPercent(int v) { FProgressPercent = v; }
    QString ResultString() const { return FResultString; }
    TRedirOptions RedirectOptions() const { return FRedirectOptions; }
    void SetRedirectOptions(const TRedirOptions& v) { FRedirectOptions = v; }
    TRedirOptions OrgRedirectOptions() const { return FOrgRedirectOptions; }
    void SetOrgRedirectOptions(const TRedirOptions& v) { FOrgRedirectOptions = v; }
    QString AcceptTypes() const { return FAcceptTypes; }
    void SetAcceptTypes(const QString& v) { FAcceptTypes = v; }
    QString Agent() const { return FAgent; }
    void SetAgent(const QString& v) { FAgent = v; }
    bool BinaryData() const { return FBinaryData; }
    void SetBinaryData(bool v) { FBinaryData = v; }
    bool UseCache() const { return FUseCache; }
    void SetUseCache(bool v) { FUseCache = v; }
    bool WaitThread() const { return FWaitThread; }
    void SetWaitThread(bool v) { FWaitThread = v; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& v) { FUserName = v; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& v) { FPassword = v; }
    QByteArray PostQuery() const { return FPostQuery; }
    void SetPostQuery(const QByteArray& v) { FPostQuery = v; }
    QString Referer() const { return FReferer; }
    void SetReferer(const QString& v) { FReferer = v; }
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
    void SetState(EDownloadState aState);
    void Start(bool toFile);
    void Stop(EDownloadState aState);
    void ThreadTerminated(THttpDownloadThread* worker);
    void RedirectStep();

    QString FURL;
    QString FFileName;
    QString FCaption;
    TNameValueList FComment;
    EDownloadState FDownloadState = KNone;
    EDownloadType FDownloadType = KFile;
    int FProgressPercent = 0;
    QString FResultString;
    TRedirOptions FRedirectOptions;
    TRedirOptions FOrgRedirectOptions;
    QString FAcceptTypes = QStringLiteral("*/*");
    QString FAgent = QStringLiteral("MultiDownloader");
    bool FBinaryData = false;
    bool FUseCache = false;
    bool FWaitThread = false;
    QString FUserName;
    QString FPassword;
    QByteArray FPostQuery;
    QString FReferer;
    int FYoutubeVideoFmt = -1;
    mutable std::unique_ptr<TYoutubeFLVGet> FFLVGet;
    TNotifyEvent FOnBeforeFlvGet;

    QString FURLOrg;
    QString FYouTubeId;
    std::unique_ptr<THttpDownloadThread> FThread;
    // Stopped workers, kept until their end arrives so that no late report can
    // be mistaken for the current worker's.
    std::vector<std::unique_ptr<THttpDownloadThread>> FDropped;
    bool FResult = false;
    bool FAbort = false;
    bool FDestroyFlag = false;
    bool FResolving = false; // the resolver works for this task's current start
    int FRedirectSteps = 0;  // redirect steps since the task was started
    TOnLog FOnLog;
    THttpCharset FHttpCharset = KAnsi;
};
