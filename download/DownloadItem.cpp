#include "DownloadItem.h"

#include "ExtractorAnswerCache.h"
#include "HttpDownloadThread.h"
#include "KTPlainText.h"
#include "SingleDownloaderThread.h"
#include "YoutubeFLVGet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

// A custom redirect handler that keeps asking for another step would fetch for ever.
constexpr int kMaxRedirectSteps = 10;
// A continued download resolves its address again or starts from zero at most this often.
constexpr int kMaxRecoveries = 3;
// The site names when media become available; a wait longer than this is no wait but a refusal.
constexpr qint64 kMaxMediaWaitSeconds = 3600;

const QString kStreamSize = QStringLiteral("StreamSize");
// With the size, what identifies the stream the media file's bytes came from.
const QString kStreamValidator = QStringLiteral("StreamValidator");
// Long enough for any honest reason; a server's status text can be anything.
constexpr int kMaxReasonChars = 200;

} // namespace

namespace {

TTaskId NextTaskId()
{
    // Tasks are made on the session's thread, but a counter costs nothing to make safe.
    static std::atomic<quint64> last{0};
    return TTaskId{++last};
}

} // namespace

TDownloadItem::TDownloadItem(QObject* parent) : QObject(parent), FId(NextTaskId())
{
    FSettings.Agent = QStringLiteral("MultiDownloader");
    SetState(KReady);
}

// Made on first use: a long list holds many tasks that never resolve anything.
TYoutubeFLVGet* TDownloadItem::FLVGet() const
{
    if (!FFLVGet && !FDestroyFlag) {
        FFLVGet = std::make_unique<TYoutubeFLVGet>();
        auto* self = const_cast<TDownloadItem*>(this);
        FFLVGet->OnURIGot = [self](const QString& aURL, int) { self->StreamURIGot(aURL); };
        FFLVGet->OnBadResponse = [self](const QString& aMsg) {
            if (self->FOnLog)
                self->FOnLog(QStringLiteral("No stream address: ") + aMsg);
        };
        FFLVGet->OnGiveUp = [self](QObject*) { self->StreamFailed(); };
        FFLVGet->OnBeforeGet = FOnBeforeFlvGet;
    }
    return FFLVGet.get();
}

void TDownloadItem::SetOnBeforeFlvGet(const TNotifyEvent& v)
{
    FOnBeforeFlvGet = v;
    if (FFLVGet)
        FFLVGet->OnBeforeGet = v;
}

TDownloadItem::~TDownloadItem()
{
    FDestroyFlag = true;
    FFLVGet.reset();
    Abort();
    for (auto& worker : FDropped)
        worker->Terminate();
    FDropped.clear();
}

bool TDownloadItem::Resolving() const
{
    return FResolving;
}

void TDownloadItem::SetState(EDownloadState aState)
{
    if (aState == FDownloadState || FDestroyFlag)
        return;
    FDownloadState = aState;
    // A media address that failed may be one the site no longer honours; the
    // next try asks the extractor again instead of reusing its answer.
    if (aState == KFailed && !FYouTubeId.isEmpty())
        TExtractorAnswerCache::Shared().Forget(FYouTubeId);
    QPointer<TDownloadItem> self(this);
    if (OnStateChanged)
        OnStateChanged(this, FSettings.URL, aState);
    if (self && aState == KAbort)
        SetState(KReady);
}

void TDownloadItem::Download()
{
    if (FSettings.URL.isEmpty()) {
        SetState(KFailed);
        return;
    }
    if (FThread != nullptr || FResolving)
        return;
    if (FURLOrg.isEmpty())
        FURLOrg = FSettings.URL;
    if (!FSettings.FileName.isEmpty())
        QDir().mkpath(QFileInfo(FSettings.FileName).absolutePath());
    if (FContinue && !FStreamURL.isEmpty()) {
        // Paused in this run: the media address may still be served.
        FSettings.URL = FStreamURL;
        FRedirectOptions.YesINeedRedirect = false;
        FReuseStream = true;
        StartFile();
        return;
    }
    if (FRedirectOptions.YesINeedRedirect && FRedirectOptions.RedirectTheme == KExtractor) {
        FRedirectOptions.YesINeedRedirect = false;
        FFailReason.clear();
        FFailTrouble = EExtractorTrouble::KNone;
        SetState(KRedirecting);
        RedirectStep();
        return;
    }
    if (FRedirectOptions.YesINeedRedirect)
        FDownloadType = KString;
    if (FDownloadType == KFile)
        StartFile();
    else
        StartString();
}

void TDownloadItem::StartFile()
{
    Start(true);
}

void TDownloadItem::StartString()
{
    Start(false);
}

void TDownloadItem::Start(bool toFile)
{
    if (FThread != nullptr)
        return;
    FAbort = false;
    FFailReason.clear();
    FFailTrouble = EExtractorTrouble::KNone;
    THttpDownloadRequest request;
    request.FTSettings = FSettings;
    request.FTToFile = toFile;
    request.FOnLog = FOnLog;
    FFetchReused = toFile && FReuseStream;
    FReuseStream = false;
    if (toFile) {
        FStreamURL = FSettings.URL;
        if (FContinue) {
            request.FTResumeFrom = QFileInfo(FSettings.FileName).size();
            request.FTExpectedTotal = StreamSize();
            request.FTExpectedValidator = FComment.Value(kStreamValidator).toLatin1();
        }
    }
    FThread = std::make_unique<THttpDownloadThread>(
        std::move(request), this,
        [this](THttpDownloadThread* worker, qint64 total, qint64 readed) {
            if (worker != FThread.get())
                return;
            if (OnProgress)
                OnProgress(this, worker->FTURL(), total, readed);
        },
        [this](THttpDownloadThread* worker, EDownloadState state) {
            if (worker == FThread.get())
                SetState(state);
        },
        [this](THttpDownloadThread* worker) { ThreadTerminated(worker); },
        [this, toFile](THttpDownloadThread* worker, qint64 total, const QByteArray& validator) {
            // The file's bytes now come from this stream; only its record may continue them.
            if (worker == FThread.get() && toFile)
                SetStreamRecord(total, validator);
        });
    const THttpDownloadThread* started = FThread.get();
    SetState(KBeforeConnecting);
    if (!FWaitThread)
        return;
    QPointer<TDownloadItem> self(this);
    while (self && FThread != nullptr && FThread.get() == started)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TDownloadItem::ThreadTerminated(THttpDownloadThread* worker)
{
    if (worker != FThread.get()) {
        for (auto it = FDropped.begin(); it != FDropped.end(); ++it) {
            if (it->get() == worker) {
                FDropped.erase(it);
                break;
            }
        }
        return;
    }
    // Taken out first: the handlers below may start this task's next fetch.
    std::unique_ptr<THttpDownloadThread> done = std::move(FThread);
    done->Join();
    if (FOnLog)
        FOnLog(QStringLiteral("Finished"));
    const TTransferResult& result = done->Result();
    FResult = result.Ok;
    if (!FResult && !FAbort)
        FFailReason = OneLineText(result.FailReason, kMaxReasonChars);
    if (done->FTToFile() && !FResult && !FAbort && Recover(result.RangeAnswer))
        return;
    if (done->FTToFile() && FResult && result.Total > 0)
        SetStreamRecord(result.Total, result.Validator);
    QPointer<TDownloadItem> self(this);
    if (FResult && done->FTToFile()) {
        if (OnDoneFile && result.Total > 0)
            OnDoneFile(this, FSettings.URL, done->FTFileName(), result.Total);
    } else if (FResult) {
        FResultString = result.Text;
        if (FOnLog)
            FOnLog(FResultString);
        if (!FRedirectOptions.YesINeedRedirect && OnDoneString)
            OnDoneString(this, FSettings.URL, FResultString);
    } else if (OnError && !FAbort) {
        OnError(this);
        return;
    }
    if (!self || FThread != nullptr)
        return; // a handler removed the task or already started its next fetch
    // A task taken back to ready by a handler stays there.
    if (FDownloadState == KReady)
        return;
    if (FRedirectOptions.YesINeedRedirect) {
        FRedirectOptions.YesINeedRedirect = false;
        RedirectStep();
        return;
    }
    FRedirectSteps = 0;
    SetState(FResult ? KFinished : KFailed);
}

void TDownloadItem::RedirectStep()
{
    if (++FRedirectSteps > kMaxRedirectSteps) {
        FRedirectSteps = 0;
        SetState(KFailed);
        return;
    }
    switch (FRedirectOptions.RedirectTheme) {
    case KDirect:
        FSettings.URL = FRedirectOptions.RedirectURL;
        StartFile();
        break;
    case KYouTube:
    case KExtractor: {
        const qsizetype eq = FSettings.URL.indexOf(QLatin1Char('='));
        if (FRedirectOptions.RedirectTheme == KExtractor)
            FYouTubeId = FSettings.URL;
        else
            FYouTubeId = eq < 0 ? FSettings.URL : FSettings.URL.mid(eq + 1);
        FResolving = true;
        FLVGet()->SetYoutubeID(FYouTubeId);
        FLVGet()->Get();
        // An empty identifier starts nothing, so nothing would ever answer.
        if (FResolving && !FLVGet()->Busy())
            StreamFailed();
        break;
    }
    case KCustom: {
        TRedirOptions options;
        QPointer<TDownloadItem> self(this);
        if (OnRedirectEvent)
            OnRedirectEvent(this, FResultString, FSettings.URL, options);
        if (!self)
            return;
        FRedirectOptions = options;
        Download();
        break;
    }
    }
}

void TDownloadItem::StreamURIGot(const QString& aURL)
{
    if (!FResolving)
        return; // an answer for a resolution this task no longer waits for
    FResolving = false;
    if (aURL.isEmpty()) {
        FFailReason = QStringLiteral("the site named no media stream");
        SetState(KFailed);
        return;
    }
    FSettings.URL = aURL;
    // What the extractor asked to be sent with the media request, and the
    // picture it named for the cover.
    const TExtractorVideo& extracted = FLVGet()->Extracted();
    FSettings.ExtraHeaders = extracted.Headers;
    // Held in memory for this address only: a task continued in a later run
    // resolves its address again and gets them anew.
    FSettings.Cookies = extracted.Cookies;
    FSettings.CookieHost = QUrl(aURL).host();
    FSettings.ChunkSize = extracted.ChunkSize;
    if (!extracted.Thumbnail.isEmpty())
        FComment.SetValue(QStringLiteral("Thumbnail"), extracted.Thumbnail);
    // What a music catalogue behind the site calls the song, for the tags the user left empty.
    if (!extracted.TrackArtist.isEmpty())
        FComment.SetValue(QStringLiteral("SourceArtist"), extracted.TrackArtist);
    if (!extracted.Album.isEmpty())
        FComment.SetValue(QStringLiteral("SourceAlbum"), extracted.Album);
    if (extracted.ReleaseYear > 0)
        FComment.SetValue(QStringLiteral("SourceYear"), QString::number(extracted.ReleaseYear));
    // A song to be cut into its chapters' tracks takes them from here when
    // its request brought none.
    if (!extracted.Chapters.isEmpty())
        FComment.SetValue(QStringLiteral("SourceChapters"), Chapters::ToText(extracted.Chapters));
    const qint64 wait = extracted.AvailableAt - QDateTime::currentSecsSinceEpoch();
    if (extracted.AvailableAt > 0 && wait > kMaxMediaWaitSeconds) {
        FFailReason = QStringLiteral("the site makes the media available only at %1")
                          .arg(QDateTime::fromSecsSinceEpoch(extracted.AvailableAt).toString(Qt::ISODate));
        SetState(KFailed);
        return;
    }
    // The site refuses media asked for before their time, to the second; a
    // coarse timer may fire a twentieth early: wait to the millisecond, a little over.
    const qint64 waitMs = extracted.AvailableAt * 1000 - QDateTime::currentMSecsSinceEpoch() + 200;
    if (extracted.AvailableAt > 0 && waitMs > 0) {
        // Still on the way to the media: a stop ends the wait like a resolution.
        FResolving = true;
        FStartsAt = extracted.AvailableAt;
        const int round = ++FWaitRound;
        QTimer::singleShot(std::chrono::milliseconds(waitMs), Qt::PreciseTimer, this, [this, round] {
            if (round != FWaitRound || !FResolving)
                return;
            FResolving = false;
            FStartsAt = 0;
            StartFile();
        });
        // The row shows the wait; the state is the resolution's still.
        if (FDownloadState != KRedirecting)
            SetState(KRedirecting);
        else if (OnStateChanged)
            OnStateChanged(this, FSettings.URL, KRedirecting);
        return;
    }
    StartFile();
}

void TDownloadItem::StreamFailed()
{
    if (!FResolving)
        return;
    FResolving = false;
    FRedirectSteps = 0;
    FFailTrouble = FFLVGet ? FFLVGet->LastTrouble() : EExtractorTrouble::KNone;
    FFailReason = FFLVGet && !FFLVGet->LastError().isEmpty()
                      ? FFLVGet->LastError()
                      : QStringLiteral("the site named no media stream");
    SetState(KFailed);
}

void TDownloadItem::Abort()
{
    Stop(KAbort);
}

void TDownloadItem::Reset()
{
    Stop(KReady);
}

void TDownloadItem::Stop(EDownloadState aState)
{
    if (FDownloadState == KFinished || FDownloadState == KPaused)
        return;
    FRedirectSteps = 0;
    // The worker and the resolution are let go before anyone hears of the new
    // state, so that a handler may start the task again at once.
    if (LetGo(false))
        BackToFirstAddress();
    SetState(aState);
}

bool TDownloadItem::LetGo(bool waitForWorker)
{
    const bool stopped = FThread != nullptr || FResolving;
    ++FWaitRound;
    FStartsAt = 0;
    if (FResolving) {
        FResolving = false;
        if (FFLVGet)
            FFLVGet->Abort();
    }
    if (FThread != nullptr) {
        FThread->Terminate();
        if (waitForWorker)
            FThread->Join();
        FDropped.push_back(std::move(FThread));
    }
    return stopped;
}

void TDownloadItem::BackToFirstAddress()
{
    FAbort = true;
    // A task that was never started has no first address to go back to.
    if (!FURLOrg.isEmpty()) {
        FSettings.URL = FURLOrg;
        FRedirectOptions = FOrgRedirectOptions;
    }
}

void TDownloadItem::ReDownload()
{
    if (!FURLOrg.isEmpty())
        FSettings.URL = FURLOrg;
    FRedirectOptions = FOrgRedirectOptions;
    FRedirectSteps = 0;
    ForgetPartial();
    SetState(KReady);
}

void TDownloadItem::ForgetPartial()
{
    FContinue = false;
    FStreamURL.clear();
    SetStreamRecord(0, {});
    FRecoveries = 0;
}

void TDownloadItem::SetStreamRecord(qint64 total, const QByteArray& validator)
{
    FComment.SetValue(kStreamSize, total > 0 ? QString::number(total) : QString());
    FComment.SetValue(kStreamValidator, total > 0 ? QString::fromLatin1(validator) : QString());
}

qint64 TDownloadItem::StreamSize() const
{
    bool ok = false;
    const qint64 size = FComment.Value(kStreamSize).toLongLong(&ok);
    return ok && size > 0 ? size : 0;
}

bool TDownloadItem::Recover(ERangeAnswer answer)
{
    if (!FContinue || FRecoveries >= kMaxRecoveries)
        return false;
    if (FFetchReused && (answer == ERangeAnswer::KExpired || answer == ERangeAnswer::KWrongLength) &&
        !FURLOrg.isEmpty()) {
        // The kept media address is no longer good: resolve it again and continue there.
        ++FRecoveries;
        if (FOnLog)
            FOnLog(QStringLiteral("Media address expired, resolving it again"));
        TExtractorAnswerCache::Shared().Forget(FYouTubeId);
        FStreamURL.clear();
        FSettings.URL = FURLOrg;
        FRedirectOptions = FOrgRedirectOptions;
        FRedirectSteps = 0;
        Download();
        return true;
    }
    if (answer == ERangeAnswer::KWrongLength) {
        // The bytes kept are not of the stream the site serves now.
        ++FRecoveries;
        if (FOnLog)
            FOnLog(QStringLiteral("The kept bytes do not fit the stream, starting from zero"));
        FContinue = false;
        SetStreamRecord(0, {});
        StartFile();
        return true;
    }
    return false;
}

bool TDownloadItem::Pause()
{
    if (FDownloadState == KFinished || FDownloadState == KFailed || FDownloadState == KPaused)
        return false;
    FRedirectSteps = 0;
    FRecoveries = 0;
    // The worker's last block must be in the file before the file is measured again.
    LetGo(true);
    BackToFirstAddress();
    FContinue = true;
    SetState(KPaused);
    return true;
}

bool TDownloadItem::Unpause()
{
    if (FDownloadState != KPaused)
        return false;
    SetState(KReady);
    return true;
}
