// TDownloadSide: what accompanies a session in the main window: the task
// list written as it changes, a notification per finished or failed song,
// the download archive, the playlists of pages downloaded at once; and a
// run's two ends, the saved list read back and the exit sequence. QtCore
// only; the window shows what it reports.
#pragma once

#include <QObject>
#include <QString>

class TArchiveKeeper;
class TBatchPlaylists;
class TDownloadSession;
class TSongNotifier;
class TTaskListAutosave;

class TDownloadSide : public QObject
{
    Q_OBJECT
public:
    explicit TDownloadSide(TDownloadSession& session, QObject* parent = nullptr);

    TArchiveKeeper& Archive() const { return *FArchive; }
    TTaskListAutosave& Autosave() const { return *FAutosave; }
    // The playlists of pages downloaded at once, kept beside the task list.
    TBatchPlaylists& Playlists() const { return *FPlaylists; }

    // Reads the saved task list back and settles its unfinished tasks as the
    // user answers; only then may a change replace the saved list. True when
    // there were unfinished tasks.
    bool LoadTaskList();
    // The exit sequence: no more list writes, tasks and conversions stopped,
    // the list saved, the temporary folder emptied.
    void Shutdown();

signals:
    // A desktop notification to show.
    void Notify(const QString& title, const QString& message, bool failed);
    // A song could not be recorded in the archive: why.
    void ArchiveProblem(const QString& error);
    // A page's playlist could not be written: why.
    void PlaylistProblem(const QString& error);
    // A write of the task list failed (again: each failed try says so).
    void TaskListNotSaved();
    // The list was written again after failed writes.
    void TaskListSaveRecovered();

private:
    TDownloadSession& FSession;
    TTaskListAutosave* FAutosave;
    TSongNotifier* FNotifier;
    TArchiveKeeper* FArchive;
    TBatchPlaylists* FPlaylists;
};
