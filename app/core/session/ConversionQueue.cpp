#include "ConversionQueue.h"

#include "FFEncoder.h"
#include "FreeFFVCLThread.h"
#include "OptionsModel.h"
#include "SegmentPlan.h"
#include "StartConversion.h"

#include <QThread>

#include <utility>

TConversionQueue::TConversionQueue(TShowMessage showMessage, QObject* parent)
    : QObject(parent), FShowMessage(std::move(showMessage)), FConversions(new QObject(this))
{
    FMaxConversions = qMax(1, QThread::idealThreadCount());
}

TConversionQueue::~TConversionQueue()
{
    ReleaseAll();
}

void TConversionQueue::Add(const TConversionJob& job, int finishingTask)
{
    FWaiting.push_back(job);
    // Its own download has ended although the task does not say so yet.
    FFinishingTask = finishingTask;
    StartWaiting();
    FFinishingTask = -1;
}

void TConversionQueue::StartWaiting()
{
    // More encoders than cores only slow each other down and add their memory.
    while (FRunning < FMaxConversions && !FWaiting.empty()) {
        const TConversionJob job = FWaiting.front();
        FWaiting.pop_front();
        // A conversion that runs alone may take every core for a long song;
        // the converter decides whether the song is long enough.
        TConversionLoad load;
        load.Cores = FMaxConversions;
        load.Running = FRunning;
        load.Waiting = int(FWaiting.size());
        load.OtherTasksActive = FOtherWork && FOtherWork(FFinishingTask);
        const int cores = CoresForConversion(load);
        TFFEncoder* encoder = nullptr;
        try {
            encoder = StartConversion(
                job.Input, job.Target, job.ConvertType,
                [this](TFFEncoder* sender, const TTerminateInfo& info) { EncoderTerminated(sender, info); },
                job.Length, job.Bitrate, FConversions, FShowMessage, cores,
                FLoudnessChosen ? FLoudness : LoudnessSetting(), job.Tracks);
        } catch (...) {
            // A failed start must not take the scheduler's event down with it.
            encoder = nullptr;
        }
        if (encoder) {
            FRunning += cores;
            FCores.insert(encoder, cores);
        } else {
            emit Failed(job.Target, QStringLiteral("the conversion could not start"));
        }
    }
}

void TConversionQueue::EncoderTerminated(TFFEncoder* sender, const TTerminateInfo& info)
{
    // The core is free as soon as the encoder's work is done; its release and
    // the tags need none.
    FRunning = qMax(0, FRunning - (FCores.contains(sender) ? FCores.take(sender) : 1));
    QMetaObject::invokeMethod(this, &TConversionQueue::StartWaiting, Qt::QueuedConnection);
    if (info.TaskIndex >= 0 && info.Finished) {
        if (sender)
            FConverted.insert(sender->OutputOptions(info.TaskIndex).FileName);
        auto* thread = new TFreeFFVCLThread(
            sender,
            [this](const QString& fileName) {
                FConverted.remove(fileName);
                emit Converted(fileName);
            },
            info.TaskIndex, FConversions);
        thread->start();
        return;
    }
    const QString target = sender ? sender->OutputOptions(qMax(0, info.TaskIndex)).FileName : QString();
    // Nothing is tagged; the encoder has done its work and can go.
    if (sender)
        sender->deleteLater();
    emit Failed(target, info.ExceptionMsg);
}

QSet<QString> TConversionQueue::Stop()
{
    FWaiting.clear();
    ReleaseAll();
    return std::exchange(FConverted, {});
}

void TConversionQueue::ReleaseAll()
{
    // Encoders cancel and remove their partial output when destroyed; release
    // threads cut their wait short and raise nothing.
    delete FConversions;
    FConversions = new QObject(this);
    FRunning = 0;
    FCores.clear();
}
