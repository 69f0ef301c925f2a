/*
 * Runs one text download on a worker and turns its completion into a handler call: the body text
 * on success, this object on failure. The constructor hands the worker its request and a
 * completion callback, which checks FTerminated and the worker pointer before it reports.
 */
#include "IdhttpDownloadThread.h"

#include "SingleDownloaderThread.h"

TIdhttpDownloadThread::TIdhttpDownloadThread(const QString& aURL, TOnDoneStringEvent aOnDoneString,
                                             TNotifyEvent aOnError, QObject* parent)
    : QObject(parent), FURL(aURL), FOnDoneString(std::move(aOnDoneString)), FOnError(std::move(aOnError))
{
    TSingleDownloaderRequest request;
    request.FTSettings.Agent = QStringLiteral("Mozilla/4.0");
    request.FTSettings.URL = aURL;
    request.FTSettings.HttpCharset = KUTF8;
    request.FTSettings.MaxTextBytes = KMaxVideoInfoBytes;
    FWorker = std::make_unique<TSingleDownloaderThread>(std::move(request), this, nullptr,
                                                        [this](TSingleDownloaderThread* worker) {
                                                            // Drops a call that arrives after Terminate() or
                                                            // during destruction: reset() empties FWorker before
                                                            // it deletes the worker, so the pointers no longer
                                                            // match.
                                                            if (worker != FWorker.get() || FTerminated)
                                                                return;
                                                            // Joined before the result is read, so the thread
                                                            // can no longer be writing it.
                                                            worker->Join();
                                                            const TTransferResult& result = worker->Result();
                                                            if (result.Ok && FOnDoneString)
                                                                FOnDoneString(nullptr, result.Text);
                                                            else if (!result.Ok && FOnError)
                                                                FOnError(this);
                                                        });
}

TIdhttpDownloadThread::~TIdhttpDownloadThread()
{
    FWorker.reset();
}

void TIdhttpDownloadThread::Terminate()
{
    // Set before the worker is told to stop, so a completion still under way finds it.
    FTerminated = true;
    FWorker->Terminate();
}
