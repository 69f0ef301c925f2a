/*
 * Passes the scheduler's calls on to the downloader and its list, where a task is known by its
 * index. An index without an item is tolerated: reading its comment gives an empty list, and
 * writing does nothing.
 */
#include "MultiDownloaderScheduler.h"

#include "DownloadItem.h"
#include "DownloadList.h"
#include "MultiDownloader.h"

bool TMultiDownloaderScheduler::AppendVideoTask(const QString& aURL, const QString& aSaveFileName)
{
    return FDownloader.Append(aURL, aSaveFileName, true, KYouTube, QString());
}

int TMultiDownloaderScheduler::TaskCount() const
{
    return FDownloader.DownloadList()->ItemCount();
}

TNameValueList TMultiDownloaderScheduler::TaskComment(int index) const
{
    const TDownloadItem* item = FDownloader.DownloadList()->GetItem(index);
    return item ? item->Comment() : TNameValueList();
}

void TMultiDownloaderScheduler::SetTaskComment(int index, const TNameValueList& lines)
{
    // Comment() hands out the item's own list, so the assignment replaces all its lines.
    if (TDownloadItem* item = FDownloader.DownloadList()->GetItem(index))
        item->Comment() = lines;
}

void TMultiDownloaderScheduler::SetTaskFailReason(int index, const QString& reason)
{
    if (TDownloadItem* item = FDownloader.DownloadList()->GetItem(index))
        item->SetFailReason(reason);
}

void TMultiDownloaderScheduler::Resume()
{
    FDownloader.Resume();
}
