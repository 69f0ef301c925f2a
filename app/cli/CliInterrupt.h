// TCliInterrupt: Ctrl+C and SIGTERM as an ordinary event. The signal handler
// only writes one byte into a pipe; the event loop reads it and emits
// Interrupted, so the stop runs where every object may be touched. A second
// signal ends the process at once.
#pragma once

#include <QObject>

class QSocketNotifier;

class TCliInterrupt : public QObject
{
    Q_OBJECT
public:
    explicit TCliInterrupt(QObject* parent = nullptr);
    ~TCliInterrupt() override;

signals:
    void Interrupted();

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
};
