/*
 * Wraps a TSingleDownloaderThread for one fetch. The constructor translates the request and wraps
 * the caller's sinks so that they pass on this object, then creates the inner worker. Terminate,
 * Join and Result simply forward to that worker.
 */
#include "HttpDownloadThread.h"

#include "SingleDownloaderThread.h"

THttpDownloadThread::THttpDownloadThread(THttpDownloadRequest request, QObject* receiver,
                                         TProgressSink progress, TStateSink stateChange, TDoneSink done,
                                         TStreamSink stream)
    : FTURLCopy(request.FTSettings.URL), FTFileNameCopy(request.FTSettings.FileName),
      FTToFileCopy(request.FTToFile)
{
    TSingleDownloaderRequest r;
    // The URL and file name were copied in the initializer list, before this move empties the
    // settings.
    r.FTSettings = std::move(request.FTSettings);
    r.FTToFile = request.FTToFile;
    r.FTProgress = bool(progress);
    r.FOnLog = std::move(request.FOnLog);
    r.FTDirectFile = true;
    r.FTTaskLog = true;
    // A fetch into memory has no earlier bytes to continue, so its offset is forced to 0.
    r.FTResumeFrom = request.FTToFile ? request.FTResumeFrom : 0;
    r.FTExpectedTotal = request.FTExpectedTotal;
    r.FTExpectedValidator = request.FTExpectedValidator;
    // The sinks get this object, not the inner worker: the receiver compares it with its own.
    TSingleDownloaderThread::TProgressSink progressSink;
    if (progress)
        progressSink = [this, progress](TSingleDownloaderThread*, qint64 total, qint64 readed) {
            progress(this, total, readed);
        };
    TSingleDownloaderThread::TFirstBlockSink firstBlock;
    // Left empty unless both sinks are given, so a fetch without progress never reports
    // KDownloading.
    if (progress && stateChange)
        firstBlock = [this, stateChange](TSingleDownloaderThread*) { stateChange(this, KDownloading); };
    TSingleDownloaderThread::TStreamSink streamSink;
    if (stream)
        streamSink = [this, stream](TSingleDownloaderThread*, qint64 total, const QByteArray& validator) {
            stream(this, total, validator);
        };
    FWorker = std::make_unique<TSingleDownloaderThread>(
        std::move(r), receiver, std::move(progressSink),
        [this, done](TSingleDownloaderThread*) { done(this); }, std::move(firstBlock), std::move(streamSink));
}

// Defined here because unique_ptr needs the complete worker type to delete it, and the header only
// declares it.
THttpDownloadThread::~THttpDownloadThread() = default;

void THttpDownloadThread::Terminate()
{
    FWorker->Terminate();
}

void THttpDownloadThread::Join()
{
    FWorker->Join();
}

const TTransferResult& THttpDownloadThread::Result() const
{
    return FWorker->Result();
}
