// TIdhttpDownloadThread: the resolver's second client. One GET with the user
// agent "Mozilla/4.0" on its own thread; the body text is handed to the done
// handler on the receiver's thread. A transport error ends it without a call.
#pragma once

#include "HttpTypes.h"

#include <QObject>
#include <QString>

#include <memory>

class TSingleDownloaderThread;

class TIdhttpDownloadThread : public QObject
{
    Q_OBJECT
public:
    // aOnError (may be empty) hears of a transport error, so that a resolution does not wait for ever.
    TIdhttpDownloadThread(const QString& aURL, TOnDoneStringEvent aOnDoneString, TNotifyEvent aOnError = {},
                          QObject* parent = nullptr);
    ~TIdhttpDownloadThread() override; // stops the request and joins its thread

    // Asks the request to stop; its answer is never delivered afterwards.
    void Terminate();
    QString URL() const { return FURL; }

private:
    QString FURL;
    TOnDoneStringEvent FOnDoneString;
    TNotifyEvent FOnError;
    std::unique_ptr<TSingleDownloaderThread> FWorker;
    bool FTerminated = false;
};
