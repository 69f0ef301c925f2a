// TExtractorAnswerCache: what the extractor said of a video, kept for a while,
// so that a pasted address's listing, its Play, its Download and the dialog's
// cover ask the extractor once. An answer goes stale after its life (and
// before the media address it names expires); a media address the site
// refuses is forgotten, so the next use resolves again. An address can be
// marked as being resolved elsewhere (a run over several addresses); who
// needs it then waits for that run instead of starting one of its own.
// Shared by every thread.
#pragma once

#include "ExtractorAnswer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class TExtractorAnswerCache
{
public:
    static constexpr int KDefaultLifeSeconds = 30 * 60;
    // A media address is not handed out closer to its "expire" than this.
    static constexpr int KExpiryMarginSeconds = 10 * 60;
    static constexpr int KMaxAnswers = 2000;

    static TExtractorAnswerCache& Shared();

    // Keeps the answer under the address it was asked by and under the page
    // address it names; marks both as no longer pending.
    void Store(const QString& address, const TExtractorVideo& video);
    // The fresh answer for the address; none when unknown or stale.
    std::optional<TExtractorVideo> Find(const QString& address);
    // Drops the answer (under every address it was kept by).
    void Forget(const QString& address);
    void Clear();
    void SetLifeSeconds(int seconds);

    // A run elsewhere is resolving the address.
    void MarkPending(const QString& address);
    bool IsPending(const QString& address);
    // That run ended without an answer for the address; its waiters are told.
    void Unmark(const QString& address);
    // Calls back on context's thread once the address is no longer pending
    // (at once, queued, when it is not); nothing when context is gone.
    void WhenSettled(const QString& address, QObject* context, std::function<void()> callback);

    // Seconds an answer naming this media address may be used for: the life,
    // shortened by the address's own "expire" (Unix seconds) when it has one.
    static qint64 LifeFor(const QString& mediaURL, qint64 now, int lifeSeconds);

private:
    struct TEntry
    {
        TExtractorVideo Video;
        std::chrono::steady_clock::time_point Until;
        QStringList Keys;
    };
    struct TWaiter
    {
        QString Address;
        QPointer<QObject> Context;
        std::function<void()> Callback;
    };
    void Settle(const QString& address, std::vector<TWaiter>& ready);
    static void Call(std::vector<TWaiter>& ready);

    std::mutex FLock;
    QHash<QString, std::shared_ptr<TEntry>> FAnswers;
    QHash<QString, int> FPending;
    std::vector<TWaiter> FWaiters;
    int FLifeSeconds = KDefaultLifeSeconds;
};
