#include "FreeFFVCLThread.h"

#include "FFEncoder.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

TFreeFFVCLThread::TFreeFFVCLThread(QObject* aFFVCL, TOnConvertFinished aOnConvertFinishedEvent, int aIndex,
                                   QObject* aOwner)
    : QThread(aOwner), FIndex(aIndex), FOnConvertFinishedEvent(std::move(aOnConvertFinishedEvent))
{
    FFFVCL = qobject_cast<TFFEncoder*>(aFFVCL);
    if (FFFVCL && FFFVCL->thread() == thread())
        FFFVCL->setParent(this);
}

TFreeFFVCLThread::~TFreeFFVCLThread()
{
    {
        QMutexLocker lock(&FLock);
        FStopping = true;
        FWake.wakeAll();
    }
    wait();
}

void TFreeFFVCLThread::run()
{
    {
        // The encoder's worker may still be unwinding after its report.
        QMutexLocker lock(&FLock);
        QDeadlineTimer deadline(KReleaseDelayMs);
        while (!FStopping && !deadline.hasExpired())
            FWake.wait(&FLock, deadline);
        if (FStopping)
            return;
    }
    QMetaObject::invokeMethod(this, &TFreeFFVCLThread::Release, Qt::QueuedConnection);
}

void TFreeFFVCLThread::Release()
{
    QString fileName;
    if (TFFEncoder* encoder = FFFVCL.data()) {
        fileName = encoder->OutputOptions(FIndex, 0).FileName;
        encoder->ClearTasks();
        delete encoder;
    }
    FFFVCL.clear();
    if (FOnConvertFinishedEvent)
        FOnConvertFinishedEvent(fileName);
    deleteLater();
}
