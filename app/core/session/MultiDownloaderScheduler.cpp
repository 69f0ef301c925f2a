#include "MultiDownloaderScheduler.h"

#include "DownloadItem.h"
#include "DownloadList.h"
#include "MultiDownloader.h"

#include <QFileInfo>

bool TMultiDownloaderScheduler::AppendVideoTask(const QString& aURL, const QString& aSaveFileName)
{
    return Append(aURL, aSaveFileName, KYouTube);
}

bool TMultiDownloaderScheduler::AppendExtractorTask(const QString& aURL, const QString& aSaveFileName)
{
    return Append(aURL, aSaveFileName, KExtractor);
}

bool TMultiDownloaderScheduler::Append(const QString& aURL, const QString& aSaveFileName,
                                       ERedirectTheme aTheme)
{
    if (!FDownloader.Append(aURL, aSaveFileName, true, aTheme, QString()))
        return false;
    // Bytes already in the media file are those of an interrupted run of the
    // same song and target: the task continues them.
    const QFileInfo file(aSaveFileName);
    if (file.isFile() && !file.isSymLink() && file.size() > 0) {
        TDownloadList* list = FDownloader.DownloadList();
        list->GetItem(list->ItemCount() - 1)->SetContinuePartial(true);
    }
    return true;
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
