// TTaskListAutosave: keeps the task list file in step with the list, so that
// a killed program or a power cut loses no task. Every change of the list
// (a task added, removed or moved, a state changed) asks for a write; the
// writes are coalesced to one per interval (longer for a list whose write
// takes more than a twentieth of it). Progress alone writes nothing.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TDownloadSession;

class TTaskListAutosave : public QObject
{
    Q_OBJECT
public:
    explicit TTaskListAutosave(TDownloadSession& session, int intervalMs = 1000, QObject* parent = nullptr);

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

signals:
    // After each write, ok false when the file could not be written.
    void Saved(bool ok);

private:
    void Write();
    // The pause between writes: the interval, or longer for a list whose write is slow.
    qint64 Interval() const;

    TDownloadSession& FSession;
    int FInterval;
    bool FStarted = false;
    QTimer FTimer;
    QElapsedTimer FSinceWrite;
    qint64 FLastCost = 0; // milliseconds the last write took
};
