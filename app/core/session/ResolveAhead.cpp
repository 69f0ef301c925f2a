#include "ResolveAhead.h"

#include "ExtractorAnswer.h"
#include "ExtractorAnswerCache.h"
#include "ExtractorProcess.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

TResolveAhead::TResolveAhead(QObject* parent) : QObject(parent) {}

TResolveAhead::~TResolveAhead()
{
    TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
    for (const std::unique_ptr<TRun>& run : FRuns) {
        run->Process->OnFinished = nullptr;
        run->Process->OnAnswerLine = nullptr;
        for (const QString& address : std::as_const(run->Addresses)) {
            if (!run->Answered.contains(address))
                cache.Unmark(address);
        }
    }
    FRuns.clear();
    for (const QString& address : std::as_const(FQueue))
        cache.Unmark(address);
}

void TResolveAhead::Add(const QString& address)
{
    if (!IsWebAddress(address) || FQueue.contains(address))
        return;
    TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
    if (cache.Find(address) || cache.IsPending(address))
        return;
    cache.MarkPending(address);
    FQueue.append(address);
    if (!FLaunchPending) {
        FLaunchPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FLaunchPending = false;
                Launch();
            },
            Qt::QueuedConnection);
    }
}

void TResolveAhead::Launch()
{
    TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
    const int parallel = TExtractorProcess::ConfiguredParallel();
    if (FRuns.empty() && FQueue.size() == 1) {
        // One address alone gains nothing from a run of its own here: its song runs it.
        cache.Unmark(FQueue.takeFirst());
        return;
    }
    while (!FQueue.isEmpty() && int(FRuns.size()) < parallel) {
        const int free = parallel - int(FRuns.size());
        const int count = std::clamp(int((FQueue.size() + free - 1) / free), 1, KMaxAddressesPerRun);
        auto run = std::make_unique<TRun>();
        run->Addresses = FQueue.mid(0, count);
        FQueue.remove(0, count);
        run->Process = std::make_unique<TExtractorProcess>();
        TRun* raw = run.get();
        run->Process->OnAnswerLine = [this, raw](const QByteArray& line) { Answer(*raw, line); };
        run->Process->OnFinished = [this, raw](const TExtractorResult& result) {
            // Lines not yet handed over (the last one without its end).
            for (const QByteArray& line : (result.Ok ? result.Output : result.PartialOutput).split('\n'))
                Answer(*raw, line);
            // Deleted from the event loop: this is the process's own handler.
            QMetaObject::invokeMethod(
                this, [this, raw] { Finished(raw); }, Qt::QueuedConnection);
        };
        run->Process->Start(TExtractorProcess::VideosArguments(run->Addresses));
        FRuns.push_back(std::move(run));
    }
}

void TResolveAhead::Answer(TRun& run, const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    const QString original =
        QJsonDocument::fromJson(line).object().value(QLatin1String("original_url")).toString();
    // An answer that does not say which address it is for is left to its song.
    if (!run.Addresses.contains(original) || run.Answered.contains(original))
        return;
    TExtractorVideo video;
    QString why;
    if (!ParseExtractorVideo(line, original, video, why))
        return;
    run.Answered.append(original);
    TExtractorAnswerCache::Shared().Store(original, video);
}

void TResolveAhead::Finished(TRun* run)
{
    const auto it = std::find_if(FRuns.begin(), FRuns.end(),
                                 [run](const std::unique_ptr<TRun>& each) { return each.get() == run; });
    if (it == FRuns.end())
        return;
    std::unique_ptr<TRun> done = std::move(*it);
    FRuns.erase(it);
    TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
    for (const QString& address : std::as_const(done->Addresses)) {
        if (!done->Answered.contains(address))
            cache.Unmark(address);
    }
    Launch();
}
