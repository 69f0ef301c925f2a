// TSingleDownloader: one HTTP request at a time in a background worker, the
// answer delivered as text (GetString) or as a file (GetFile), with exactly
// one completion event per request on the thread that owns the component.
#pragma once

#include "HttpTypes.h"
#include "RequestSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TNameValueList;
class TSingleDownloaderThread;

class TSingleDownloader : public QObject, public TRequestProperties
{
    Q_OBJECT
    Q_PROPERTY(QString AcceptTypes READ AcceptTypes WRITE SetAcceptTypes)
    Q_PROPERTY(QString Agent READ Agent WRITE SetAgent)
    Q_PROPERTY(bool BinaryData READ BinaryData WRITE SetBinaryData)
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(bool UseCache READ UseCache WRITE SetUseCache)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString ContentType READ ContentType WRITE SetContentType)
    Q_PROPERTY(QByteArray PostQuery READ PostQuery WRITE SetPostQuery)
    Q_PROPERTY(QString Referer READ Referer WRITE SetReferer)
    Q_PROPERTY(bool WaitThread READ WaitThread WRITE SetWaitThread)
    Q_PROPERTY(int HttpCharset READ HttpCharsetValue WRITE SetHttpCharsetValue)
    Q_PROPERTY(int ReadTimeout READ ReadTimeout WRITE SetReadTimeout)

public:
    explicit TSingleDownloader(QObject* parent = nullptr);
    ~TSingleDownloader() override; // aborts; no worker outlives the component

    // Starts a request unless one is running (then nothing happens).
    void GetString();
    void GetFile();
    // Forgets the running request: none of its events is raised afterwards.
    void Abort();
    bool Busy() const { return FThread != nullptr; }
    // The outcome of the last completed request.
    bool Result() const { return FResult; }
    // Why the last completed request failed ("HTTP 404 Not Found", "too
    // slow: ..."); empty when it succeeded.
    QString FailReason() const { return FFailReason; }
    // After a ranged request (RangeFirst) succeeded: its bytes, where they
    // start in the whole file (0 when the server sent it whole), and the
    // file's length (0 when not told).
    const QByteArray& Bytes() const { return FBytes; }
    qint64 BytesAt() const { return FBytesAt; }
    qint64 StreamLength() const { return FStreamLength; }

    // PostQuery := the lines joined by "&", each name=value with the value form-encoded.
    void SetPostValues(const TNameValueList& slValues);
    // A multipart body of the values and the name=path upload lines (slFiles may be null).
    // False, changing nothing, when an upload file cannot be read.
    bool SetUploadFiles(const TNameValueList& slValues, const TNameValueList* slFiles);

    bool WaitThread() const { return FWaitThread; }
    void SetWaitThread(bool v) { FWaitThread = v; }

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    TNotifyEvent OnError;
    TOnLog OnLog; // runs on the worker's thread

private:
    int HttpCharsetValue() const { return int(FSettings.HttpCharset); }
    void SetHttpCharsetValue(int v) { FSettings.HttpCharset = THttpCharset(v); }
    void Start(bool toFile);
    void WorkerProgress(TSingleDownloaderThread* worker, qint64 total, qint64 readed);
    void WorkerDone(TSingleDownloaderThread* worker);

    bool FWaitThread = false;

    std::unique_ptr<TSingleDownloaderThread> FThread;
    // Aborted workers finish on their own; they are joined when their end arrives.
    std::vector<std::unique_ptr<TSingleDownloaderThread>> FDropped;
    bool FResult = false;
    QString FFailReason;
    QByteArray FBytes;
    qint64 FBytesAt = 0;
    qint64 FStreamLength = 0;
    bool FAbort = false;
};
