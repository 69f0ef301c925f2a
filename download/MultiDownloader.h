// TMultiDownloader: the component through which the front end runs downloads.
// It owns the task list, creates tasks, starts ready tasks in list order while
// fewer than MaxTasks are active, stops them all, and surfaces the list's
// events. Everything runs on the thread that owns it.
#pragma once

#include "HttpTypes.h"
#include "MDTypes.h"

#include <QObject>
#include <QString>

#include <memory>

class TDownloadList;

class TMultiDownloader : public QObject
{
    Q_OBJECT
public:
    explicit TMultiDownloader(QObject* parent = nullptr);
    ~TMultiDownloader() override; // destroys the list and its tasks without state events

    // Creates a ready task; false (and nothing changes) when the list already
    // holds its address or file name. Nothing is started: call Resume.
    bool Append(const QString& aURL, const QString& aSaveFileName, bool aNeedRedirect,
                ERedirectTheme aRedirectTheme, const QString& aRedirectURL);
    // Starts ready tasks up to the limit and sends active tasks beyond it back to ready.
    void Resume();
    void StopAll();
    bool IsDownloading() const;
    int UnfinishedTasksCount() const;

    int MaxTasks() const;
    void SetMaxTasks(int v);
    int YouTubeVideoFmt() const { return FYouTubeVideoFmt; }
    void SetYouTubeVideoFmt(int v) { FYouTubeVideoFmt = v; }
    TDownloadList* DownloadList();

    TOnListProgressEvent OnProgress;
    TOnStateChangedEvent OnStateChanged;
    TOnFinishedEvent OnFinishedEvent;
    TNotifyEvent OnErrorEvent;
    TOnRedirectEvent OnRedirectEvent;
    TOnLog OnLog; // called on worker threads
    TNotifyEvent OnBeforeFlvGet;

private:
    void SyncEvents();

    std::unique_ptr<TDownloadList> FDownloadList;
    int FYouTubeVideoFmt = -1;
    bool FResuming = false;
    bool FResumeAgain = false;
};
