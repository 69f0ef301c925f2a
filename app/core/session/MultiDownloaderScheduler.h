// TMultiDownloaderScheduler: the download engine's scheduler as the hand-off
// sees it, with an index of the save names its tasks hold.
#pragma once

#include "DownloadScheduler.h"
#include "MDTypes.h"

#include <QHash>

class TMultiDownloader;

class TMultiDownloaderScheduler : public IDownloadScheduler
{
public:
    explicit TMultiDownloaderScheduler(TMultiDownloader& downloader) : FDownloader(downloader) {}

    // Bytes already in the media file are continued (see TDownloadItem::SetContinuePartial).
    bool AppendTask(const QString& url, const QString& mediaFile, ERedirectTheme resolver) override;
    int TaskCount() const override;
    TNameValueList TaskComment(int index) const override;
    void SetTaskComment(int index, const TNameValueList& lines) override;
    TTaskId TaskId(int index) const override;
    int TaskRow(TTaskId task) const override;
    // From the index; a hit is checked against the task it names, and the
    // index is rebuilt when the list was handed out for changes or changed size.
    bool SaveNameHeld(const QString& savePath) const override;
    // The list may change behind the scheduler (the session's commands).
    void ForgetIndex() { FIndexStale = true; }
    void SetTaskFailReason(int index, const QString& reason) override;
    void Resume() override;

private:
    void RebuildIndex() const;
    int CheckedIndex(const QString& savePath) const;

    TMultiDownloader& FDownloader;
    mutable QHash<QString, int> FBySavePath; // the first task of each save path
    mutable int FIndexedCount = -1;
    mutable bool FIndexStale = true;
};
