/*
 * Tasks enter the list through Append, Resume starts them and pushes back the surplus, and the
 * queries are answered from the states the tasks report. Handlers set on this object reach the
 * list only when SyncEvents copies them, so Append and Resume call it before work that may raise
 * events.
 */
#include "MultiDownloader.h"

#include "DownloadItem.h"
#include "DownloadList.h"
#include "YoutubeFLVGet.h"

TMultiDownloader::TMultiDownloader(QObject* parent)
    : QObject(parent), FDownloadList(std::make_unique<TDownloadList>(this))
{
    SetMaxTasks(5);
}

TMultiDownloader::~TMultiDownloader()
{
    // The list has its own copies, so emptying these handlers means nothing to it until SyncEvents
    // runs; that must come before the reset that destroys the list.
    OnProgress = nullptr;
    OnStateChanged = nullptr;
    OnFinishedEvent = nullptr;
    SyncEvents();
    FDownloadList.reset();
}

TDownloadList* TMultiDownloader::DownloadList()
{
    SyncEvents();
    return FDownloadList.get();
}

int TMultiDownloader::MaxTasks() const
{
    return FDownloadList->MaxTasks();
}

void TMultiDownloader::SetMaxTasks(int v)
{
    FDownloadList->SetMaxTasks(v);
    SyncEvents();
}

void TMultiDownloader::SyncEvents()
{
    FDownloadList->OnProgress = OnProgress;
    FDownloadList->OnStateChanged = OnStateChanged;
    FDownloadList->OnFinishedEvent = OnFinishedEvent;
    FDownloadList->OnErrorEvent = OnErrorEvent;
    FDownloadList->OnRedirectEvent = OnRedirectEvent;
}

bool TMultiDownloader::Append(const QString& aURL, const QString& aSaveFileName, bool aNeedRedirect,
                              ERedirectTheme aRedirectTheme, const QString& aRedirectURL)
{
    SyncEvents();
    auto* item = new TDownloadItem();
    item->SetURL(aURL);
    item->SetFileName(aSaveFileName);
    item->SetYoutubeVideoFmt(FYouTubeVideoFmt);
    const TRedirOptions options{aNeedRedirect, aRedirectTheme, aRedirectURL};
    item->SetRedirectOptions(options);
    item->SetOrgRedirectOptions(options);
    const bool added = FDownloadList->Append(item);
    // A refused task was not taken over by the list, so it is freed here; an accepted one must not
    // be.
    if (!added)
        delete item;
    SyncEvents();
    return added;
}

void TMultiDownloader::Resume()
{
    // A task that finishes inside this step asks for another one; it runs
    // once this one is done instead of nesting.
    if (FResuming) {
        FResumeAgain = true;
        return;
    }
    FResuming = true;
    do {
        // Cleared before the pass rather than after it, so that a request raised during the pass
        // survives to the loop's test.
        FResumeAgain = false;
        SyncEvents();
        TDownloadList* list = FDownloadList.get();
        // Each Download takes its task out of KReady, so this ends; the bound
        // only guards against a task that would not leave it.
        for (int guard = list->ItemCount(); guard >= 0; --guard) {
            const int index = list->GetIdleIndex();
            if (index < 0)
                break;
            TDownloadItem* item = list->GetItem(index);
            item->Download();
            // Download may change the list, so the pointer is compared before the task is touched
            // again. A task still in place and still ready would be picked again at once, so the
            // pass stops starting tasks.
            if (item == list->GetItem(index) && item->DownloadState() == KReady)
                break;
        }
        int active = 0;
        for (int i = 0; i < list->ItemCount(); ++i) {
            TDownloadItem* item = list->GetItem(i);
            const EDownloadState state = item->DownloadState();
            if (state == KFinished || state == KAbort || state == KFailed || state == KPaused)
                continue;
            // List order decides who stays, and ready tasks count too: with a limit of 2 and the
            // states downloading, finished, ready, downloading, the last task is the third counted
            // and is reset.
            if (++active > list->MaxTasks())
                item->Reset();
        }
    } while (FResumeAgain);
    FResuming = false;
}

void TMultiDownloader::StopAll()
{
    TDownloadList* list = FDownloadList.get();
    for (int i = 0; i < list->ItemCount(); ++i)
        list->GetItem(i)->Abort();
}

bool TMultiDownloader::IsDownloading() const
{
    for (int i = 0; i < FDownloadList->ItemCount(); ++i) {
        const EDownloadState state = FDownloadList->GetItem(i)->DownloadState();
        if (state != KReady && state != KFinished && state != KFailed && state != KPaused)
            return true;
    }
    return false;
}

int TMultiDownloader::UnfinishedTasksCount() const
{
    int count = 0;
    for (int i = 0; i < FDownloadList->ItemCount(); ++i) {
        // Failed, aborted and paused tasks count as well, so the result can be above zero while
        // nothing runs.
        if (FDownloadList->GetItem(i)->DownloadState() != KFinished)
            ++count;
    }
    return count;
}
