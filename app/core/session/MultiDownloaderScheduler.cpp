#include "MultiDownloaderScheduler.h"

#include "DownloadItem.h"
#include "DownloadList.h"
#include "MultiDownloader.h"

#include <QFileInfo>

bool TMultiDownloaderScheduler::AppendTask(const QString& url, const QString& mediaFile,
                                           ERedirectTheme resolver)
{
    FIndexStale = true;
    if (!FDownloader.Append(url, mediaFile, true, resolver, QString()))
        return false;
    // Bytes already in the media file are those of an interrupted run of the
    // same song and target: the task continues them.
    const QFileInfo file(mediaFile);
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
    FIndexStale = true;
    if (TDownloadItem* item = FDownloader.DownloadList()->GetItem(index))
        item->Comment() = lines;
}

TTaskId TMultiDownloaderScheduler::TaskId(int index) const
{
    const TDownloadItem* item = FDownloader.DownloadList()->GetItem(index);
    return item ? item->Id() : TTaskId();
}

int TMultiDownloaderScheduler::TaskRow(TTaskId task) const
{
    const TDownloadList& list = *FDownloader.DownloadList();
    for (int i = 0; task && i < list.ItemCount(); ++i) {
        if (list.GetItem(i)->Id() == task)
            return i;
    }
    return -1;
}

bool TMultiDownloaderScheduler::SaveNameHeld(const QString& savePath) const
{
    if (FIndexStale || FIndexedCount != TaskCount())
        RebuildIndex();
    const int index = CheckedIndex(savePath);
    if (index != -2)
        return index >= 0;
    // A task's lines changed in place since the index was built.
    RebuildIndex();
    return CheckedIndex(savePath) >= 0;
}

// The indexed task, -1 when none is indexed, -2 when the index is out of date.
int TMultiDownloaderScheduler::CheckedIndex(const QString& savePath) const
{
    const auto it = FBySavePath.constFind(savePath);
    if (it == FBySavePath.cend())
        return -1;
    const TDownloadItem* item = FDownloader.DownloadList()->GetItem(*it);
    return item && item->Comment().Value(SongKey::SavePath) == savePath ? *it : -2;
}

void TMultiDownloaderScheduler::RebuildIndex() const
{
    const TDownloadList& list = *FDownloader.DownloadList();
    FBySavePath.clear();
    FIndexedCount = list.ItemCount();
    // Backwards, so that the first of tasks sharing a path stays.
    for (int i = FIndexedCount - 1; i >= 0; --i)
        FBySavePath.insert(list.GetItem(i)->Comment().Value(SongKey::SavePath), i);
    FIndexStale = false;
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
