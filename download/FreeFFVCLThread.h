// TFreeFFVCLThread: releases a converter shortly after it reported a finished
// task, then tells the owner which file was written.
#pragma once

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <functional>

class TFFEncoder;

using TOnConvertFinished = std::function<void(const QString& aFileName)>;

class TFreeFFVCLThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int KReleaseDelayMs = 1000;

    // Created suspended: start() begins the wait. An encoder given as aFFVCL
    // is taken over. aOwner (usually the object the event reports to) bounds
    // the thread's life: when it is destroyed first, the wait is cut short,
    // the encoder freed and no event raised. Otherwise the thread frees
    // itself once the event has been raised.
    TFreeFFVCLThread(QObject* aFFVCL, TOnConvertFinished aOnConvertFinishedEvent, int aIndex,
                     QObject* aOwner = nullptr);
    ~TFreeFFVCLThread() override;

protected:
    void run() override;

private:
    // On the owner's thread: QObjects are destroyed where they live.
    void Release();

    int FIndex;
    QPointer<TFFEncoder> FFFVCL;
    TOnConvertFinished FOnConvertFinishedEvent;
    QMutex FLock;
    QWaitCondition FWake;
    bool FStopping = false;
};
