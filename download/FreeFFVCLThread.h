// TFreeFFVCLThread: releases a converter once its worker has ended after
// reporting a finished task, then tells the owner which file was written.
#pragma once

#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>

class TFFEncoder;

using TOnConvertFinished = std::function<void(const QString& aFileName)>;

class TFreeFFVCLThread : public QThread
{
    Q_OBJECT
public:
    // Created suspended: start() waits for the encoder's worker to end. An
    // encoder given as aFFVCL is taken over. aOwner (usually the object the
    // event reports to) bounds the thread's life: when it is destroyed first,
    // the encoder is freed and no event raised. Otherwise the thread frees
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
    std::atomic<bool> FStopping = false;
};
