// TFFEncoder: the converter. Holds a list of conversion tasks, runs them one
// after another in its own worker thread, and reports the end of each task
// through OnTerminate on the thread that owns the encoder. A handler that
// wants the encoder gone uses deleteLater (or a TFreeFFVCLThread).
#pragma once

#include "FFOptions.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class TFFEncoder : public QObject
{
    Q_OBJECT
public:
    using TTerminateEvent = std::function<void(TFFEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;

    explicit TFFEncoder(QObject* parent = nullptr);
    // Cancels a running conversion and waits for the worker; no event follows.
    ~TFFEncoder() override;
    TFFEncoder(const TFFEncoder&) = delete;
    TFFEncoder& operator=(const TFFEncoder&) = delete;

    // The FFmpeg libraries are linked with the program; "loading" them means
    // making sure the MP3 encoder the program needs is there. path is unused.
    static bool AVLibLoaded();
    static bool LoadAVLib(const QString& path);
    // The encoder LoadAVLib looks for ("libmp3lame"); setting it forgets an
    // earlier load. Lets tests see the program without an MP3 encoder.
    static void SetRequiredEncoder(const QByteArray& name);

    void SetOnTerminate(TTerminateEvent handler) { FOnTerminate = std::move(handler); }

    // The task's index, or -1 when no task can be added (no file name, or running).
    int AddTask(const QString& fileName, const TInputOptions& options);
    bool SetOutputFile(int taskIndex, const QString& fileName, const TOutputOptions& options);
    // Runs the tasks from firstTask on; false when running already or nothing to run.
    bool Start(int firstTask = 0);
    // Asks the worker to stop: the running task and those after it end with
    // Finished false.
    void Stop();
    bool IsRunning() const { return FBusy.load(); }
    // Blocks until the worker thread has ended (it reports its last task just
    // before it returns). Not from the worker itself.
    void WaitForWorker() { Join(); }

    int TaskCount() const { return int(FTasks.size()); }
    // Options of output outputIndex of a task (one output per task: index 0).
    TOutputOptions OutputOptions(int taskIndex, int outputIndex = 0) const;
    // False while running.
    bool ClearTasks();

private:
    struct TTask
    {
        TInputOptions Input;
        TOutputOptions Output;
    };

    void Work(std::vector<TTask> tasks, int firstTask);
    void Join();

    std::vector<TTask> FTasks;
    TTerminateEvent FOnTerminate;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FBusy{false};
    std::thread FWorker;
};
