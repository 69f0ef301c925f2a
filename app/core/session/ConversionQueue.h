// TConversionQueue: downloaded songs waiting for a core, and the conversions
// running on the machine's cores. At most MaxConversions cores are busy; the
// others wait in the order their downloads ended. A conversion that starts
// alone, with no other task under way, may take every core for a long song.
#pragma once

#include "FFOptions.h"
#include "uMDDef.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

class TFFEncoder;

struct TConversionJob
{
    QString Input;
    QString Target;
    QString ConvertType;
    int Length = 0;
    int Bitrate = 128;
    // A song cut into tracks: each track's file and first sample (Target is the first's).
    std::vector<TTrackOutput> Tracks;
};

class TConversionQueue : public QObject
{
    Q_OBJECT
public:
    explicit TConversionQueue(TShowMessage showMessage, QObject* parent = nullptr);
    // Cancels what runs; no events from here.
    ~TConversionQueue() override;

    // Queues the job and starts what the free cores allow. finishingTask is
    // the task whose download just ended: it does not count as other work.
    void Add(const TConversionJob& job, int finishingTask);

    int MaxConversions() const { return FMaxConversions; }
    void SetMaxConversions(int value) { FMaxConversions = qMax(1, value); }
    // Cores the running conversions take.
    int RunningConversions() const { return FRunning; }
    int WaitingConversions() const { return int(FWaiting.size()); }
    // Whether any task other than exceptTask is resolving, downloading or
    // ready to start; unset, no other work is assumed.
    using TOtherWork = std::function<bool(int exceptTask)>;
    void SetOtherWork(TOtherWork otherWork) { FOtherWork = std::move(otherWork); }
    // What conversions do about loudness from now on, whatever the setting
    // "Settings.Loudness" says (the tool's --loudness).
    void SetLoudness(TLoudnessMode mode)
    {
        FLoudness = mode;
        FLoudnessChosen = true;
    }

    // Forgets the waiting jobs and cancels the running ones (their partial
    // output is removed). The files already converted whose encoder was
    // still being released: they are complete and still want their tags.
    QSet<QString> Stop();

signals:
    // The converted file is complete and its encoder gone.
    void Converted(const QString& fileName);
    // A conversion could not start or did not finish; reason says why, as
    // the converter put it (may be empty).
    void Failed(const QString& target, const QString& reason);

private:
    void StartWaiting();
    void EncoderTerminated(TFFEncoder* sender, const TTerminateInfo& info);
    void ReleaseAll();

    TShowMessage FShowMessage;
    std::deque<TConversionJob> FWaiting;
    int FRunning = 0;
    QHash<QObject*, int> FCores; // running encoders and the cores each was given
    int FMaxConversions = 1;
    TOtherWork FOtherWork;
    int FFinishingTask = -1; // the task whose download end is being handled
    TLoudnessMode FLoudness = TLoudnessMode::Tag;
    bool FLoudnessChosen = false;
    QSet<QString> FConverted;        // converted, waiting for the release thread
    QObject* FConversions = nullptr; // parent of encoders and release threads
};
