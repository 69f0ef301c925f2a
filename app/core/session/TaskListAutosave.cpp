#include "TaskListAutosave.h"

#include "DownloadSession.h"
#include "KTDebugLog.h"

#include <algorithm>

TTaskListAutosave::TTaskListAutosave(TDownloadSession& session, int intervalMs, int retryMs, QObject* parent)
    : QObject(parent), FSession(session), FInterval(std::max(0, intervalMs)), FRetry(std::max(0, retryMs))
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TTaskListAutosave::Write);
    connect(&session, &TDownloadSession::ListChanged, this, &TTaskListAutosave::Changed);
    connect(&session, &TDownloadSession::TaskStateChanged, this, &TTaskListAutosave::Changed);
    // The session goes before its window's other parts: nothing may write through it then.
    connect(&session, &QObject::destroyed, this, &TTaskListAutosave::Stop);
}

void TTaskListAutosave::Start()
{
    FStarted = true;
}

void TTaskListAutosave::Stop()
{
    FStarted = false;
    FTimer.stop();
}

void TTaskListAutosave::Changed()
{
    if (!FStarted || FTimer.isActive())
        return;
    // A burst of changes (a list cleared, several tasks stopped) is one write,
    // made from the event loop after the burst: never inside a scheduler callback.
    const qint64 since = FSinceWrite.isValid() ? FSinceWrite.elapsed() : Interval();
    FTimer.start(int(std::max<qint64>(0, Interval() - since)));
}

void TTaskListAutosave::Flush()
{
    if (FTimer.isActive()) {
        FTimer.stop();
        Write();
    }
}

void TTaskListAutosave::Write()
{
    if (!FStarted)
        return;
    FSinceWrite.start();
    const bool ok = FSession.SaveTaskList();
    FLastCost = FSinceWrite.elapsed();
    if (!ok)
        KTDebugLog::Log(QStringLiteral("Cannot write %1").arg(FSession.TaskListFileName()),
                        QStringLiteral("TaskList"));
    const bool wasFailing = FFailing;
    FFailing = !ok;
    // The list in memory is the only copy of what changed: try again until
    // the disk takes it (room freed, the folder writable again).
    if (!ok && FStarted && !FTimer.isActive())
        FTimer.start(int(std::max<qint64>(FRetry, Interval())));
    emit Saved(ok);
    if (!ok && !wasFailing)
        emit SaveFailed();
    else if (ok && wasFailing)
        emit SaveRecovered();
}

qint64 TTaskListAutosave::Interval() const
{
    // The writes run on the window's thread: a list so long that one write
    // takes a noticeable time is written less often, so that writing never
    // takes more than a twentieth of the window's time.
    return std::max<qint64>(FInterval, FLastCost * 20);
}
