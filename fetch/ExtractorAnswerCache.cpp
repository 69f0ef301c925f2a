#include "ExtractorAnswerCache.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

TExtractorAnswerCache& TExtractorAnswerCache::Shared()
{
    static TExtractorAnswerCache cache;
    return cache;
}

qint64 TExtractorAnswerCache::LifeFor(const QString& mediaURL, qint64 now, int lifeSeconds)
{
    qint64 life = lifeSeconds;
    bool ok = false;
    const qint64 expire = QUrlQuery(QUrl(mediaURL)).queryItemValue(QStringLiteral("expire")).toLongLong(&ok);
    if (ok && expire > 0)
        life = std::min(life, expire - now - KExpiryMarginSeconds);
    return std::max<qint64>(life, 0);
}

void TExtractorAnswerCache::Store(const QString& address, const TExtractorVideo& video)
{
    std::vector<TWaiter> ready;
    {
        std::lock_guard<std::mutex> guard(FLock);
        const qint64 life = LifeFor(video.MediaURL, QDateTime::currentSecsSinceEpoch(), FLifeSeconds);
        if (life > 0) {
            if (FAnswers.size() >= KMaxAnswers)
                FAnswers.clear(); // rare: a fresh start costs one run per address
            auto entry = std::make_shared<TEntry>();
            entry->Video = video;
            entry->Until = std::chrono::steady_clock::now() + std::chrono::seconds(life);
            entry->Keys = {address};
            if (!video.PageURL.isEmpty() && video.PageURL != address)
                entry->Keys.append(video.PageURL);
            for (const QString& key : std::as_const(entry->Keys))
                FAnswers.insert(key, entry);
        }
        Settle(address, ready);
        if (!video.PageURL.isEmpty() && video.PageURL != address)
            Settle(video.PageURL, ready);
    }
    Call(ready);
}

std::optional<TExtractorVideo> TExtractorAnswerCache::Find(const QString& address)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FAnswers.constFind(address);
    if (it == FAnswers.constEnd())
        return std::nullopt;
    const std::shared_ptr<TEntry> entry = it.value();
    if (std::chrono::steady_clock::now() >= entry->Until) {
        for (const QString& key : std::as_const(entry->Keys))
            FAnswers.remove(key);
        return std::nullopt;
    }
    return entry->Video;
}

void TExtractorAnswerCache::Forget(const QString& address)
{
    std::lock_guard<std::mutex> guard(FLock);
    const std::shared_ptr<TEntry> entry = FAnswers.value(address);
    if (!entry)
        return;
    for (const QString& key : std::as_const(entry->Keys))
        FAnswers.remove(key);
}

void TExtractorAnswerCache::Clear()
{
    std::vector<TWaiter> ready;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FAnswers.clear();
        FPending.clear();
        ready.swap(FWaiters);
    }
    Call(ready);
}

void TExtractorAnswerCache::SetLifeSeconds(int seconds)
{
    std::lock_guard<std::mutex> guard(FLock);
    FLifeSeconds = seconds;
}

void TExtractorAnswerCache::MarkPending(const QString& address)
{
    std::lock_guard<std::mutex> guard(FLock);
    ++FPending[address];
}

bool TExtractorAnswerCache::IsPending(const QString& address)
{
    std::lock_guard<std::mutex> guard(FLock);
    return FPending.contains(address);
}

void TExtractorAnswerCache::Unmark(const QString& address)
{
    std::vector<TWaiter> ready;
    {
        std::lock_guard<std::mutex> guard(FLock);
        Settle(address, ready);
    }
    Call(ready);
}

void TExtractorAnswerCache::WhenSettled(const QString& address, QObject* context,
                                        std::function<void()> callback)
{
    std::vector<TWaiter> ready;
    {
        std::lock_guard<std::mutex> guard(FLock);
        TWaiter waiter{address, context, std::move(callback)};
        if (FPending.contains(address))
            FWaiters.push_back(std::move(waiter));
        else
            ready.push_back(std::move(waiter));
    }
    Call(ready);
}

void TExtractorAnswerCache::Settle(const QString& address, std::vector<TWaiter>& ready)
{
    const auto it = FPending.find(address);
    if (it == FPending.end())
        return;
    if (--it.value() > 0)
        return;
    FPending.erase(it);
    const auto first = std::stable_partition(FWaiters.begin(), FWaiters.end(),
                                             [&](const TWaiter& w) { return w.Address != address; });
    std::move(first, FWaiters.end(), std::back_inserter(ready));
    FWaiters.erase(first, FWaiters.end());
}

void TExtractorAnswerCache::Call(std::vector<TWaiter>& ready)
{
    // Queued: the caller may hold locks of its own, and the waiter lives on its thread.
    for (TWaiter& waiter : ready) {
        if (QObject* context = waiter.Context.data())
            QMetaObject::invokeMethod(context, std::move(waiter.Callback), Qt::QueuedConnection);
    }
    ready.clear();
}
