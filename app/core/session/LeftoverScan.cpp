#include "LeftoverScan.h"

#include <QThread>

TLeftoverScan::TLeftoverScan(QObject* parent) : QObject(parent) {}

TLeftoverScan::~TLeftoverScan()
{
    Stop();
}

bool TLeftoverScan::Start(const TLeftoverPlaces& places, const QDateTime& start, const QSet<QString>& keep)
{
    if (IsRunning())
        return false;
    FStop = false;
    const int scan = ++FScan;
    FThread.reset(QThread::create([this, places, start, keep, scan] {
        const int removed = RemoveLeftoversIn(places, start, keep, &FStop);
        if (FStop)
            return;
        // Queued to this object: dropped unheard if it is gone by then, and
        // not told if a Stop came between.
        QMetaObject::invokeMethod(
            this,
            [this, removed, scan] {
                if (scan != FScan)
                    return;
                // The thread is past its last step: done once Finished is heard.
                FThread->wait();
                FThread.reset();
                emit Finished(removed);
            },
            Qt::QueuedConnection);
    }));
    FThread->setObjectName(QStringLiteral("LeftoverScan"));
    FThread->start(QThread::LowPriority);
    return true;
}

bool TLeftoverScan::IsRunning() const
{
    return FThread && FThread->isRunning();
}

void TLeftoverScan::Stop()
{
    if (!FThread)
        return;
    FStop = true;
    ++FScan;
    FThread->wait();
    FThread.reset();
}
