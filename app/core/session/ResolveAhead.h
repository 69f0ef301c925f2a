// TResolveAhead: resolves queued songs' addresses before their downloads
// start, several addresses in one extractor run and a bounded number of runs
// at once ("Extractor.Parallel"), so that a song whose turn comes starts at
// once and a batch pays one interpreter start per run instead of per song.
// The answers go to the shared answer cache; a song that finds its address
// being resolved here waits for this run. An address this run has no answer
// for is given back, and that song's own run says why: a failure stays with
// its song. Downloads are still bounded by the queue, not by this.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class TExtractorProcess;

class TResolveAhead : public QObject
{
    Q_OBJECT
public:
    static constexpr int KMaxAddressesPerRun = 10;

    explicit TResolveAhead(QObject* parent = nullptr);
    ~TResolveAhead() override; // stops its runs and gives their addresses back

    // A queued song's address. Marked as being resolved at once; the runs
    // start from the event loop, so that songs added together share them.
    void Add(const QString& address);
    int RunningCount() const { return int(FRuns.size()); }
    int QueuedCount() const { return int(FQueue.size()); }

private:
    struct TRun
    {
        std::unique_ptr<TExtractorProcess> Process;
        QStringList Addresses;
        QStringList Answered;
    };
    void Launch();
    void Finished(TRun* run);
    void Answer(TRun& run, const QByteArray& line);

    QStringList FQueue;
    std::vector<std::unique_ptr<TRun>> FRuns;
    bool FLaunchPending = false;
};
