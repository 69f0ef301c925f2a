#include "DownloadOutcomes.h"

#include "BatchPlaylists.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "SongNotifier.h"
#include "TaskListAutosave.h"
#include "TaskListRestore.h"

TDownloadSide::TDownloadSide(TDownloadSession& session, QObject* parent)
    : QObject(parent), FSession(session), FAutosave(new TTaskListAutosave(session, 1000, 5000, this)),
      FNotifier(new TSongNotifier(1000, {}, this)), FArchive(new TArchiveKeeper(session, QString(), this)),
      FPlaylists(new TBatchPlaylists(session, TBatchPlaylists::BesideTaskList(session), this))
{
    FNotifier->Follow(session);
    connect(FNotifier, &TSongNotifier::Notify, this, &TDownloadSide::Notify);
    connect(FArchive, &TArchiveKeeper::Problem, this, &TDownloadSide::ArchiveProblem);
    connect(FPlaylists, &TBatchPlaylists::Problem, this, &TDownloadSide::PlaylistProblem);
    connect(FAutosave, &TTaskListAutosave::Saved, this, [this](bool ok) {
        if (!ok)
            emit TaskListNotSaved();
    });
    connect(FAutosave, &TTaskListAutosave::SaveRecovered, this, &TDownloadSide::TaskListSaveRecovered);
}

bool TDownloadSide::LoadTaskList()
{
    // Unfinished tasks of the last run: resumed or removed as the user answers.
    const bool unfinished = RestoreTaskList(FSession);
    FAutosave->Start();
    FAutosave->Changed();
    return unfinished;
}

void TDownloadSide::Shutdown()
{
    FAutosave->Stop();
    FSession.Shutdown();
}
