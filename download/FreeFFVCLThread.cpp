#include "FreeFFVCLThread.h"

#include "FFEncoder.h"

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
    FStopping = true;
    wait();
}

void TFreeFFVCLThread::run()
{
    // The encoder's worker may still be unwinding after its report: the output
    // is complete only once it has returned. The encoder cannot go away
    // meanwhile, since it is this thread's child and the destructor waits.
    if (TFFEncoder* encoder = FFFVCL.data())
        encoder->WaitForWorker();
    if (FStopping)
        return;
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
