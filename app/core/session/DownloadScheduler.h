// IDownloadScheduler: what the download hand-off needs from the task
// scheduler. The scheduler of the download engine implements it through a
// thin adapter; tests supply a recording double.
#pragma once

#include "KTStrings.h"
#include "MDTypes.h"
#include "SongRecord.h"

#include <QString>

class IDownloadScheduler
{
public:
    virtual ~IDownloadScheduler() = default;

    // Appends a task whose address is first resolved into the video's media
    // stream, stored in mediaFile: by the site's own answer (KYouTube) or, for
    // a page address, by the external extractor (KExtractor), nothing being
    // fetched before it. False when the list refuses it (same address still
    // unfinished, or the same file name).
    virtual bool AppendTask(const QString& url, const QString& mediaFile, ERedirectTheme resolver) = 0;
    virtual int TaskCount() const = 0;
    // The name=value comment lines of task index (empty outside the list).
    virtual TNameValueList TaskComment(int index) const = 0;
    virtual void SetTaskComment(int index, const TNameValueList& lines) = 0;
    // The identity of task index (none outside the list), and the row that
    // task holds now (-1 when it is gone): a conversion outlives its row.
    virtual TTaskId TaskId(int index) const = 0;
    virtual int TaskRow(TTaskId task) const = 0;
    // Whether some task's "SavePath" line is savePath exactly: the name is
    // spoken for, whichever task holds it.
    virtual bool SaveNameHeld(const QString& savePath) const
    {
        for (int i = 0; i < TaskCount(); ++i) {
            if (TaskComment(i).Value(SongKey::SavePath) == savePath)
                return true;
        }
        return false;
    }
    // Records why task index failed after its download (a tagging failure).
    virtual void SetTaskFailReason(int index, const QString& reason)
    {
        Q_UNUSED(index);
        Q_UNUSED(reason);
    }
    // Starts ready tasks while slots are free.
    virtual void Resume() = 0;
};
