// Records every event of a TSingleDownloader, in order, for the tests.
#pragma once

#include "SingleDownloader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

struct TFetchRecorder
{
    // This list holds only result events; progress and log lines are stored separately and leave
    // no mark in it.
    QStringList Events; // "string", "file", "error", in the order raised
    QString Text;
    QString FileName;
    qint64 FileSize = -1;
    QList<QPair<qint64, qint64>> Progress;
    QObject* Sender = nullptr;
    bool OffMainThread = false; // an event other than OnLog ran on another thread
    std::shared_ptr<std::atomic<bool>> LogOnMainThread = std::make_shared<std::atomic<bool>>(false);

    void CheckThread()
    {
        // The |= keeps the flag set after one stray event, so a later event on the main thread
        // cannot clear it.
        OffMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    }

    struct TLogLines
    {
        QMutex Lock;
        QStringList Lines;
    };
    std::shared_ptr<TLogLines> Log = std::make_shared<TLogLines>();

    void Attach(TSingleDownloader& sd)
    {
        // The callbacks other than OnLog hold a bare this, so the recorder must stay at its
        // address for as long as the downloader can raise them.
        sd.OnDoneString = [this](QObject* s, const QString& text) {
            CheckThread();
            Sender = s;
            Events << QStringLiteral("string");
            Text = text;
        };
        sd.OnDoneFile = [this](QObject* s, const QString& name, qint64 size) {
            CheckThread();
            Sender = s;
            Events << QStringLiteral("file");
            FileName = name;
            FileSize = size;
        };
        sd.OnError = [this](QObject* s) {
            CheckThread();
            Sender = s;
            Events << QStringLiteral("error");
        };
        sd.OnProgress = [this](QObject*, qint64 total, qint64 readed) {
            CheckThread();
            Progress.append({total, readed});
        };
        // Captures the two shared pointers by value and not this: a line logged from another
        // thread still finds its lock and list after the recorder is gone.
        sd.OnLog = [log = Log, onMain = LogOnMainThread](const QString& line) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                onMain->store(true);
            QMutexLocker locker(&log->Lock);
            log->Lines << line;
        };
    }

    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // logging.
    QStringList LogLines() const
    {
        QMutexLocker locker(&Log->Lock);
        return Log->Lines;
    }
};
