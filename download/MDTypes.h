// The download task vocabulary shared by the tasks, their list, the worker and
// the scheduler: states, fetch kinds, redirect options and the event types.
#pragma once

#include "HttpTypes.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <functional>

// A task's identity for this run: handed out when the task is made, never
// reused, and unchanged while rows move or others go; not stored. A type of
// its own, so that no row index passes for an id or the other way round.
struct TTaskId
{
    quint64 Value = 0; // 0: no task
    explicit operator bool() const { return Value != 0; }
    friend bool operator==(TTaskId, TTaskId) = default;
};
inline size_t qHash(TTaskId id, size_t seed = 0)
{
    return ::qHash(id.Value, seed);
}

// Stored as one byte in the task list file; the numbers must not change.
enum EDownloadState : quint8
{
    KNone = 0,
    KReady = 1,
    KRedirecting = 2,
    KBeforeConnecting = 3,
    KDownloading = 4,
    KFinished = 5,
    KAbort = 6,
    KFailed = 7,
    // Stopped by the user with its bytes kept; the scheduler leaves it alone.
    KPaused = 8,
};

enum EDownloadType
{
    KFile = 0,
    KString = 1,
};

enum ERedirectTheme
{
    KDirect = 0,
    KYouTube = 1,
    KCustom = 2,
    // The first address is a page the external extractor resolves itself;
    // nothing is fetched before it.
    KExtractor = 3,
};

struct TRedirOptions
{
    bool YesINeedRedirect = false;
    ERedirectTheme RedirectTheme = KDirect;
    QString RedirectURL;

    friend bool operator==(const TRedirOptions&, const TRedirOptions&) = default;
};

// Events of one task; Sender is the task.
using TOnItemProgressEvent =
    std::function<void(QObject* Sender, const QString& URL, qint64 TotalSize, qint64 Readed)>;
using TOnItemDoneFileEvent =
    std::function<void(QObject* Sender, const QString& URL, const QString& FileName, qint64 FileSize)>;
using TOnItemDoneStringEvent =
    std::function<void(QObject* Sender, const QString& URL, const QString& Result)>;
using TOnItemStateChangedEvent =
    std::function<void(QObject* Sender, const QString& URL, EDownloadState aState)>;
using TOnRedirectEvent = std::function<void(QObject* Sender, const QString& ResultContent, QString& URL,
                                            TRedirOptions& RedirectOption)>;

// Events of the list and the scheduler; Sender is the list, Index the task's position.
using TOnListProgressEvent = std::function<void(QObject* Sender, int Index, qint64 TotalSize, qint64 Readed)>;
using TOnStateChangedEvent = std::function<void(QObject* Sender, int Index, EDownloadState CurrentState)>;
using TOnFinishedEvent = std::function<void(QObject* Sender, int Index, const QString& FileName,
                                            const QString& ResultString, qint64 ResultLength)>;
