// TMultiDownloaderScheduler: the download engine's scheduler as the hand-off
// sees it.
#pragma once

#include "DownloadScheduler.h"
#include "MDTypes.h"

class TMultiDownloader;

class TMultiDownloaderScheduler : public IDownloadScheduler
{
public:
    explicit TMultiDownloaderScheduler(TMultiDownloader& downloader) : FDownloader(downloader) {}

    bool AppendVideoTask(const QString& aURL, const QString& aSaveFileName) override;
    bool AppendExtractorTask(const QString& aURL, const QString& aSaveFileName) override;
    int TaskCount() const override;
    TNameValueList TaskComment(int index) const override;
    void SetTaskComment(int index, const TNameValueList& lines) override;
    void SetTaskFailReason(int index, const QString& reason) override;
    void Resume() override;

private:
    bool Append(const QString& aURL, const QString& aSaveFileName, ERedirectTheme aTheme);

    TMultiDownloader& FDownloader;
};
