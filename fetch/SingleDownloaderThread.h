// TSingleDownloaderThread: the worker of one fetcher request. It owns copies
// of the request settings and plain results; it reports progress and its end
// to a receiver object on that object's thread through queued calls and never
// waits for that thread.
#pragma once

#include "HttpTypes.h"
#include "RequestSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

struct TSingleDownloaderRequest
{
    TRequestSettings FTSettings;
    bool FTToFile = false;
    bool FTProgress = false; // a progress handler is attached
    TOnLog FOnLog;
    // The download worker's way: the body goes straight into FTFileName, which
    // is emptied when the request starts; no temporary file, nothing renamed.
    bool FTDirectFile = false;
    // The download worker's longer log (request and length-query lines).
    bool FTTaskLog = false;
};

class TSingleDownloaderThread
{
public:
    using TProgressSink = std::function<void(TSingleDownloaderThread* worker, qint64 total, qint64 readed)>;
    using TDoneSink = std::function<void(TSingleDownloaderThread* worker)>;
    using TFirstBlockSink = std::function<void(TSingleDownloaderThread* worker)>;

    // The sinks run on receiver's thread; the worker starts at once. The
    // first-block sink runs once, right after the progress of the first block.
    TSingleDownloaderThread(TSingleDownloaderRequest request, QObject* receiver, TProgressSink progress,
                            TDoneSink done, TFirstBlockSink firstBlock = {});
    ~TSingleDownloaderThread(); // stops and joins
    TSingleDownloaderThread(const TSingleDownloaderThread&) = delete;
    TSingleDownloaderThread& operator=(const TSingleDownloaderThread&) = delete;

    // Asks the worker to stop; it ends without delay and reports failure.
    void Terminate();
    void Join();
    const TSingleDownloaderRequest& Request() const { return FRequest; }

    // Results, read on the receiver's thread once the done sink has run.
    bool FTResult = false;
    qint64 FTFileSize = 0;
    QString FTStringResult;
    // Why a failed request failed, in words for a person ("HTTP 404 Not
    // Found", "timed out after 60 s without data"); empty after success or a stop.
    QString FTFailReason;
    qint64 BytesReaded = 0;

private:
    friend struct TTransfer;
    void Execute();
    void Log(const QString& line);
    void PostProgress(bool final);
    bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

    TSingleDownloaderRequest FRequest;
    QObject* FReceiver;
    TProgressSink FProgressSink;
    TDoneSink FDoneSink;
    TFirstBlockSink FFirstBlockSink;
    std::atomic<bool> FStop{false};
    std::mutex FMultiLock;  // guards FMulti against Terminate from another thread
    void* FMulti = nullptr; // the client's multi handle while a transfer runs
    qint64 FLastReported = -1;
    qint64 FLastReportMs = 0;
    QElapsedTimer FClock;
    std::thread FThread;
};
