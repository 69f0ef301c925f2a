#include "FFEncoder.h"

#include "AudioTranscoder.h"

#include <QMutex>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {
QMutex g_libLock;
QByteArray g_requiredEncoder = QByteArrayLiteral("libmp3lame");
bool g_libLoaded = false;
} // namespace

TFFEncoder::TFFEncoder(QObject* parent) : QObject(parent) {}

TFFEncoder::~TFFEncoder()
{
    FCancel = true;
    Join();
}

bool TFFEncoder::AVLibLoaded()
{
    QMutexLocker lock(&g_libLock);
    return g_libLoaded;
}

bool TFFEncoder::LoadAVLib(const QString& path)
{
    Q_UNUSED(path);
    QMutexLocker lock(&g_libLock);
    if (!g_libLoaded) {
        g_libLoaded = avcodec_find_encoder_by_name(g_requiredEncoder.constData()) != nullptr;
        // The libraries' own chatter about damaged input is noise to a user
        // who gets a plain message per conversion.
        if (g_libLoaded)
            av_log_set_level(AV_LOG_FATAL);
    }
    return g_libLoaded;
}

void TFFEncoder::SetRequiredEncoder(const QByteArray& name)
{
    QMutexLocker lock(&g_libLock);
    g_requiredEncoder = name;
    g_libLoaded = false;
}

int TFFEncoder::AddTask(const QString& fileName, const TInputOptions& options)
{
    if (fileName.isEmpty() || IsRunning())
        return -1;
    TTask task;
    task.Input = options;
    task.Input.FileName = fileName;
    FTasks.push_back(std::move(task));
    return int(FTasks.size()) - 1;
}

bool TFFEncoder::SetOutputFile(int taskIndex, const QString& fileName, const TOutputOptions& options)
{
    if (taskIndex < 0 || taskIndex >= TaskCount() || IsRunning())
        return false;
    FTasks[size_t(taskIndex)].Output = options;
    FTasks[size_t(taskIndex)].Output.FileName = fileName;
    return true;
}

bool TFFEncoder::Start(int firstTask)
{
    if (IsRunning() || firstTask < 0 || firstTask >= TaskCount())
        return false;
    Join();
    FCancel = false;
    FBusy = true;
    // The worker gets its own copy: the task list may be read or cleared here
    // while it runs.
    FWorker = std::thread(&TFFEncoder::Work, this, FTasks, firstTask);
    return true;
}

void TFFEncoder::Stop()
{
    FCancel = true;
}

TOutputOptions TFFEncoder::OutputOptions(int taskIndex, int outputIndex) const
{
    if (taskIndex < 0 || taskIndex >= TaskCount() || outputIndex != 0)
        return TOutputOptions();
    return FTasks[size_t(taskIndex)].Output;
}

bool TFFEncoder::ClearTasks()
{
    if (IsRunning())
        return false;
    FTasks.clear();
    return true;
}

void TFFEncoder::Work(std::vector<TTask> tasks, int firstTask)
{
    for (size_t i = size_t(firstTask); i < tasks.size(); ++i) {
        TTerminateInfo info;
        if (FCancel) {
            info.ExceptionMsg = QStringLiteral("The conversion was cancelled.");
        } else {
            info = ConvertAudio(tasks[i].Input, tasks[i].Output, FCancel);
        }
        info.TaskIndex = int(i);
        // The last report's handler may already start the encoder again or
        // release it.
        if (i + 1 == tasks.size())
            FBusy = false;
        // Queued on this object: dropped with it if the owner goes first.
        QMetaObject::invokeMethod(
            this,
            [this, info] {
                if (FOnTerminate)
                    FOnTerminate(this, info);
            },
            Qt::QueuedConnection);
    }
}

void TFFEncoder::Join()
{
    if (FWorker.joinable())
        FWorker.join();
}
