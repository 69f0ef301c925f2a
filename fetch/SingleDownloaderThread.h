// TSingleDownloaderThread: the worker of one fetcher request. It owns copies
// of the request settings and plain results; it reports progress and its end
// to a receiver object on that object's thread through queued calls and never
// waits for that thread.
#pragma once

#include "HttpTypes.h"
#include "RangeJudgement.h"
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
    // A direct file is continued from this many bytes (what it holds) with a
    // range request instead of being emptied; 0 fetches the whole answer.
    qint64 FTResumeFrom = 0;
    // The stream's full length as an earlier answer announced it; 0 when not
    // known. A range answer for another length is not the same stream.
    qint64 FTExpectedTotal = 0;
    // What identified that stream (see StreamValidator); with the total, what
    // a continuation must match.
    QByteArray FTExpectedValidator;
};

// What one request came to.
struct TTransferResult
{
    bool Ok = false;
    // A file request's whole stream, the bytes that were already there
    // included: its announced length and what the file now holds of it.
    qint64 Total = 0;
    qint64 Received = 0;
    QString Text; // a text request's decoded answer
    // A ranged text request's body as it came, where it starts in the whole
    // stream, and the stream's length (0 when the answer did not tell).
    QByteArray Bytes;
    qint64 BytesAt = 0;
    qint64 StreamLength = 0;
    // Why a failed request failed, in words for a person ("HTTP 404 Not
    // Found", "timed out after 60 s without data"); empty after success or a stop.
    QString FailReason;
    long Status = 0; // the final answer's HTTP status, 0 when none came
    ERangeAnswer RangeAnswer = ERangeAnswer::KWhole;
    QByteArray Validator; // what identifies the stream the answer belongs to
};

class TSingleDownloaderThread
{
public:
    using TProgressSink = std::function<void(TSingleDownloaderThread* worker, qint64 total, qint64 readed)>;
    using TDoneSink = std::function<void(TSingleDownloaderThread* worker)>;
    using TFirstBlockSink = std::function<void(TSingleDownloaderThread* worker)>;
    using TStreamSink =
        std::function<void(TSingleDownloaderThread* worker, qint64 total, const QByteArray& validator)>;

    // The sinks run on receiver's thread; the worker starts at once. The
    // first-block sink runs once, right after the progress of the first block.
    // The stream sink runs when an answer starts a stream from its first byte,
    // before that answer's progress: its total (0: not announced) and validator.
    TSingleDownloaderThread(TSingleDownloaderRequest request, QObject* receiver, TProgressSink progress,
                            TDoneSink done, TFirstBlockSink firstBlock = {}, TStreamSink stream = {});
    ~TSingleDownloaderThread(); // stops and joins
    TSingleDownloaderThread(const TSingleDownloaderThread&) = delete;
    TSingleDownloaderThread& operator=(const TSingleDownloaderThread&) = delete;

    // Asks the worker to stop; it ends without delay and reports failure.
    void Terminate();
    void Join();
    const TSingleDownloaderRequest& Request() const { return FRequest; }

    // Read on the receiver's thread once the done sink has run.
    const TTransferResult& Result() const { return FResult; }
    TTransferResult TakeResult() { return std::move(FResult); }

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
    TStreamSink FStreamSink;
    std::atomic<bool> FStop{false};
    std::mutex FMultiLock;  // guards FMulti against Terminate from another thread
    void* FMulti = nullptr; // the client's multi handle while a transfer runs
    qint64 FLastReported = -1;
    qint64 FLastReportMs = 0;
    QElapsedTimer FClock;
    TTransferResult FResult;
    std::thread FThread;
};
