// THttpDownloadThread: the worker of one fetch of a download task. It runs the
// fetcher's libcurl request on its own thread with copies of the task's
// settings, writes a file answer straight into the task's file, and reports
// coalesced progress, the first block and its end to the task through queued
// calls; it never waits for the task's thread.
#pragma once

#include "HttpTypes.h"
#include "MDTypes.h"
#include "RequestSettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QObject;
class TSingleDownloaderThread;
struct TTransferResult;

struct THttpDownloadRequest
{
    TRequestSettings FTSettings;
    bool FTToFile = false;
    TOnLog FOnLog; // runs on the worker's thread
    // A file fetch continues the file from this many bytes with a range
    // request; FTExpectedTotal is the stream's length as known so far (0: not known).
    qint64 FTResumeFrom = 0;
    qint64 FTExpectedTotal = 0;
    QByteArray FTExpectedValidator; // what identified that stream
};

class THttpDownloadThread
{
public:
    using TProgressSink = std::function<void(THttpDownloadThread* worker, qint64 total, qint64 readed)>;
    using TStateSink = std::function<void(THttpDownloadThread* worker, EDownloadState state)>;
    using TDoneSink = std::function<void(THttpDownloadThread* worker)>;
    // An answer starts a stream from its first byte: its total (0: not
    // announced) and what identifies it.
    using TStreamSink =
        std::function<void(THttpDownloadThread* worker, qint64 total, const QByteArray& validator)>;

    // The sinks run on receiver's thread, in the order the worker raised them; it starts at once.
    THttpDownloadThread(THttpDownloadRequest request, QObject* receiver, TProgressSink progress,
                        TStateSink stateChange, TDoneSink done, TStreamSink stream = {});
    ~THttpDownloadThread(); // stops and joins
    THttpDownloadThread(const THttpDownloadThread&) = delete;
    THttpDownloadThread& operator=(const THttpDownloadThread&) = delete;

    // Asks the worker to stop; it ends at once and reports failure.
    void Terminate();
    void Join();
    const QString& FTURL() const { return FTURLCopy; }
    const QString& FTFileName() const { return FTFileNameCopy; }
    bool FTToFile() const { return FTToFileCopy; }

    // Read on the receiver's thread once the done sink runs.
    const TTransferResult& Result() const;

private:
    QString FTURLCopy;
    QString FTFileNameCopy;
    bool FTToFileCopy = false;
    std::unique_ptr<TSingleDownloaderThread> FWorker;
};
