// TDownloadOutcomes: what becomes of a session's songs beyond their MP3s, the
// same for the window and the tool: a saved song recorded in the download
// archive, a page downloaded at once kept up as its playlist, a saved or
// failed song told as a notification. QtCore only; the front end shows what
// it reports.
#pragma once

#include <QObject>
#include <QString>

class TArchiveKeeper;
class TBatchPlaylists;
class TDownloadSession;
class TSongNotifier;

// Which outcomes a front end keeps.
struct TOutcomeParts
{
    enum EArchive
    {
        KNoArchive,          // songs are not recorded
        KArchiveFromOptions, // as ArchiveEnabled and ArchiveFile say, read at each use
        KArchiveFile         // always ArchiveFile (the tool's --archive)
    };
    EArchive Archive = KArchiveFromOptions;
    QString ArchiveFile;
    // Keeps the batches across runs; empty: they live as long as the object.
    QString PlaylistRecord;
    bool Notifications = true;

    // The window's: the options' archive, the batches kept beside the task
    // list, notifications.
    static TOutcomeParts ForWindow(const TDownloadSession& session);
};

class TDownloadOutcomes : public QObject
{
    Q_OBJECT
public:
    TDownloadOutcomes(TDownloadSession& session, const TOutcomeParts& parts, QObject* parent = nullptr);

    // Null when the parts asked for none.
    TArchiveKeeper* Archive() const { return FArchive; }
    TBatchPlaylists& Playlists() const { return *FPlaylists; }
    TSongNotifier* Notifier() const { return FNotifier; }

signals:
    // A desktop notification to show.
    void Notify(const QString& title, const QString& message, bool failed);
    // A song could not be recorded in the archive: why.
    void ArchiveProblem(const QString& error);
    // A page's playlist could not be written: why.
    void PlaylistProblem(const QString& error);

private:
    // The archive first: a song is recorded before anything after it may end the run.
    TArchiveKeeper* FArchive = nullptr;
    TBatchPlaylists* FPlaylists;
    TSongNotifier* FNotifier = nullptr;
};
