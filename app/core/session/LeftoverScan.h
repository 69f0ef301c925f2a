// TLeftoverScan: removes what a killed earlier run left behind (RemoveLeftovers)
// on a thread of its own, so that a start never waits on large target folders.
// The count arrives by Finished on the owner's thread. QtCore only.
#pragma once

#include "TempFolder.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

class TLeftoverScan : public QObject
{
    Q_OBJECT
public:
    explicit TLeftoverScan(QObject* parent = nullptr);
    // Stops a scan in flight and waits for it; Finished is not raised then.
    ~TLeftoverScan() override;

    // One scan at a time: false while one runs.
    bool Start(const TLeftoverPlaces& places, const QDateTime& start, const QSet<QString>& keep = {});
    bool IsRunning() const;
    // Asks a running scan to end at the next file and waits for it.
    void Stop();

signals:
    void Finished(int removed);

private:
    std::atomic<bool> FStop{false};
    int FScan = 0; // the owner thread's count of scans started or stopped
    std::unique_ptr<QThread> FThread;
};
