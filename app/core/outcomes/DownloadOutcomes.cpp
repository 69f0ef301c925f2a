#include "DownloadOutcomes.h"

#include "BatchPlaylists.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "SongNotifier.h"

TOutcomeParts TOutcomeParts::ForWindow(const TDownloadSession& session)
{
    TOutcomeParts parts;
    parts.PlaylistRecord = TBatchPlaylists::BesideTaskList(session);
    return parts;
}

TDownloadOutcomes::TDownloadOutcomes(TDownloadSession& session, const TOutcomeParts& parts, QObject* parent)
    : QObject(parent)
{
    // Each part follows the session's songs in the order it is made here.
    if (parts.Archive != TOutcomeParts::KNoArchive) {
        FArchive = new TArchiveKeeper(
            session, parts.Archive == TOutcomeParts::KArchiveFile ? parts.ArchiveFile : QString(), this);
        connect(FArchive, &TArchiveKeeper::Problem, this, &TDownloadOutcomes::ArchiveProblem);
    }
    FPlaylists = new TBatchPlaylists(session, parts.PlaylistRecord, this);
    connect(FPlaylists, &TBatchPlaylists::Problem, this, &TDownloadOutcomes::PlaylistProblem);
    if (parts.Notifications) {
        FNotifier = new TSongNotifier(1000, {}, this);
        FNotifier->Follow(session);
        connect(FNotifier, &TSongNotifier::Notify, this, &TDownloadOutcomes::Notify);
    }
}
