#include "SingleDownloader.h"

#include "FilePostGen.h"
#include "KTStrings.h"
#include "SingleDownloaderThread.h"

#include <QCoreApplication>
#include <QEventLoop>

TSingleDownloader::TSingleDownloader(QObject* parent) : QObject(parent) {}

TSingleDownloader::~TSingleDownloader()
{
    Abort();
    // Every worker is stopped first, so that the joins below do not add up.
    for (auto& worker : FDropped)
        worker->Terminate();
    // Destroying a worker joins its thread, so none runs past this line.
    FDropped.clear();
}

void TSingleDownloader::GetString()
{
    Start(false);
}

void TSingleDownloader::GetFile()
{
    Start(true);
}

void TSingleDownloader::Start(bool toFile)
{
    if (FThread != nullptr)
        return;
    FAbort = false;
    TSingleDownloaderRequest request;
    request.FTSettings = FSettings;
    request.FTToFile = toFile;
    // Fixed at the start: an OnProgress handler set later gets no reports from this worker.
    request.FTProgress = bool(OnProgress);
    request.FOnLog = OnLog;
    FThread = std::make_unique<TSingleDownloaderThread>(
        std::move(request), this,
        [this](TSingleDownloaderThread* w, qint64 total, qint64 readed) { WorkerProgress(w, total, readed); },
        [this](TSingleDownloaderThread* w) { WorkerDone(w); });
    if (!FWaitThread)
        return;
    const TSingleDownloaderThread* waited = FThread.get();
    // The completion handler runs inside this loop, before the call returns; an Abort from a
    // handler ends the wait too.
    while (FThread != nullptr && FThread.get() == waited)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TSingleDownloader::Abort()
{
    if (FThread != nullptr) {
        FThread->Terminate();
        // Destroying the worker here would join it and block until the transfer notices the stop.
        FDropped.push_back(std::move(FThread));
    }
    FAbort = true;
}

void TSingleDownloader::WorkerProgress(TSingleDownloaderThread* worker, qint64 total, qint64 readed)
{
    if (worker == FThread.get() && OnProgress)
        OnProgress(this, total, readed);
}

void TSingleDownloader::WorkerDone(TSingleDownloaderThread* worker)
{
    if (worker != FThread.get()) {
        for (auto it = FDropped.begin(); it != FDropped.end(); ++it) {
            if (it->get() == worker) {
                FDropped.erase(it); // joins a thread that has already finished its work
                break;
            }
        }
        return;
    }
    // Taken out first: a handler may start the next request at once.
    std::unique_ptr<TSingleDownloaderThread> done = std::move(FThread);
    done->Join();
    const bool toFile = done->Request().FTToFile;
    const QString fileName = done->Request().FTSettings.FileName;
    TTransferResult result = done->TakeResult();
    FResult = result.Ok;
    FFailReason = result.FailReason;
    FBytes = std::move(result.Bytes);
    FBytesAt = result.BytesAt;
    FStreamLength = result.StreamLength;
    const qint64 size = result.Total;
    const QString text = std::move(result.Text);
    done.reset();
    if (FResult && toFile) {
        if (OnDoneFile)
            OnDoneFile(this, fileName, size);
    } else if (FResult) {
        if (OnDoneString)
            OnDoneString(this, text);
    } else if (!FAbort && OnError) {
        OnError(this);
    }
}

void TSingleDownloader::SetPostValues(const TNameValueList& slValues)
{
    QByteArray query;
    for (int i = 0; i < slValues.Count(); ++i) {
        // Lines without "=" are left out, so "a=1", "note", "b=2" give "a=1&b=2". Names go in
        // unencoded.
        if (!slValues.Line(i).contains(QLatin1Char('=')))
            continue;
        if (!query.isEmpty())
            query += '&';
        query += slValues.Name(i).toUtf8() + '=' + UrlFormEncode(slValues.ValueFromIndex(i));
    }
    // With no usable line the query becomes empty, and the next request is a GET.
    FSettings.PostQuery = query;
}

bool TSingleDownloader::SetUploadFiles(const TNameValueList& slValues, const TNameValueList* slFiles)
{
    TFilePostGen generator;
    if (!generator.Make(slValues, slFiles))
        return false;
    // Both are set only after Make succeeds, so headers and body come from the same run.
    FSettings.ContentType = generator.Headers();
    FSettings.PostQuery = generator.PostData();
    return true;
}
