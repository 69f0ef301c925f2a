// TTaskListAutosave: keeps the task list file in step with the list, so that
// a killed program or a power cut loses no task. Every change of the list
// (a task added, removed or moved, a state changed) asks for a write; the
// writes are coalesced to one per interval (longer for a list whose write
// takes more than a twentieth of it). Progress alone writes nothing. A write
// that fails (a full or read-only disk) is tried again every few seconds
// until one succeeds, and the owner hears when saving fails and recovers.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TDownloadSession;

class TTaskListAutosave : public QObject
{
    Q_OBJECT
public:
    // retryMs: the pause before a failed write is tried again.
    explicit TTaskListAutosave(TDownloadSession& session, int intervalMs = 1000, int retryMs = 5000,
                               QObject* parent = nullptr);

    // Changes are followed only from here on: before the saved list has been
    // read back, writing would replace it with an empty one.
    void Start();
    // No further writes (the exit sequence saves by itself).
    void Stop();
    bool IsStarted() const { return FStarted; }

    // A change to write: at once when the last write is an interval ago,
    // otherwise when the interval has passed.
    void Changed();
    bool IsPending() const { return FTimer.isActive(); }
    // Writes a pending change now.
    void Flush();
    // The file does not hold the list as it is: the last write failed or a
    // change waits for its write.
    bool HasUnsavedChanges() const { return FFailing || FTimer.isActive(); }
    bool IsFailing() const { return FFailing; }

signals:
    // After each write, ok false when the file could not be written.
    void Saved(bool ok);
    // The first write that failed after good ones, and the first good one after failures.
    void SaveFailed();
    void SaveRecovered();

private:
    void Write();
    // The pause between writes: the interval, or longer for a list whose write is slow.
    qint64 Interval() const;

    TDownloadSession& FSession;
    int FInterval;
    int FRetry;
    bool FStarted = false;
    bool FFailing = false;
    QTimer FTimer;
    QElapsedTimer FSinceWrite;
    qint64 FLastCost = 0; // milliseconds the last write took
};
