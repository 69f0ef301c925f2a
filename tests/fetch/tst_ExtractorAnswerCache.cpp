// The extractor's answers kept for a while: under the asked and the page
// address, never past their life or close to their media address's expiry,
// forgotten together, and waiters told when a run elsewhere settles.
#include "ExtractorAnswerCache.h"

#include <QDateTime>
#include <QTest>

namespace {

TExtractorVideo Video(const QString& page, const QString& media)
{
    TExtractorVideo video;
    video.Id = QStringLiteral("abc");
    video.PageURL = page;
    video.MediaURL = media;
    return video;
}

} // namespace

class TestExtractorAnswerCache : public QObject
{
    Q_OBJECT

private slots:
    void init() { TExtractorAnswerCache::Shared().Clear(); }

    void lifeFor_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<qint64>("life");
        const qint64 now = 1'000'000;
        QTest::newRow("no expiry") << "http://m/a?x=1" << qint64(1800);
        QTest::newRow("expires in hours")
            << QStringLiteral("http://m/a?expire=%1").arg(now + 6 * 3600) << qint64(1800);
        QTest::newRow("expires in 15 minutes")
            << QStringLiteral("http://m/a?id=1&expire=%1").arg(now + 900) << qint64(300);
        QTest::newRow("expires within the margin")
            << QStringLiteral("http://m/a?expire=%1").arg(now + 60) << qint64(0);
        QTest::newRow("expired") << QStringLiteral("http://m/a?expire=%1").arg(now - 5) << qint64(0);
        QTest::newRow("expire that is no number") << "http://m/a?expire=soon" << qint64(1800);
    }

    void lifeFor()
    {
        QFETCH(QString, media);
        QFETCH(qint64, life);
        QCOMPARE(TExtractorAnswerCache::LifeFor(media, 1'000'000, 1800), life);
    }

    void storeFindForget()
    {
        TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
        const QString asked = QStringLiteral("https://youtu.be/abc");
        const QString page = QStringLiteral("https://www.youtube.com/watch?v=abc");
        cache.Store(asked, Video(page, QStringLiteral("http://m/abc")));
        QCOMPARE(cache.Find(asked).value_or(TExtractorVideo()).MediaURL, QStringLiteral("http://m/abc"));
        QCOMPARE(cache.Find(page).value_or(TExtractorVideo()).MediaURL, QStringLiteral("http://m/abc"));
        QVERIFY(!cache.Find(QStringLiteral("https://youtu.be/other")));
        // A refused media address is forgotten under every address it was kept by.
        cache.Forget(page);
        QVERIFY(!cache.Find(asked));
        QVERIFY(!cache.Find(page));
        // An address about to expire is not kept at all.
        const qint64 soon = QDateTime::currentSecsSinceEpoch() + 30;
        cache.Store(asked, Video(page, QStringLiteral("http://m/abc?expire=%1").arg(soon)));
        QVERIFY(!cache.Find(asked));
        // Past its life an answer is stale.
        cache.SetLifeSeconds(0);
        cache.Store(asked, Video(page, QStringLiteral("http://m/abc")));
        cache.SetLifeSeconds(TExtractorAnswerCache::KDefaultLifeSeconds);
        QVERIFY(!cache.Find(asked));
    }

    // A waiter hears once the pending address settles, by an answer or without
    // one; a waiter whose object is gone hears nothing.
    void pendingAndWaiters()
    {
        TExtractorAnswerCache& cache = TExtractorAnswerCache::Shared();
        const QString a = QStringLiteral("http://s/a");
        const QString b = QStringLiteral("http://s/b");
        cache.MarkPending(a);
        cache.MarkPending(b);
        QVERIFY(cache.IsPending(a));
        QObject context;
        auto gone = std::make_unique<QObject>();
        QStringList heard;
        cache.WhenSettled(a, &context, [&] {
            heard << (cache.Find(a) ? QStringLiteral("a:answer") : QStringLiteral("a:none"));
        });
        cache.WhenSettled(b, &context, [&] {
            heard << (cache.Find(b) ? QStringLiteral("b:answer") : QStringLiteral("b:none"));
        });
        cache.WhenSettled(b, gone.get(), [&] { heard << QStringLiteral("gone"); });
        gone.reset();
        QCoreApplication::processEvents();
        QVERIFY(heard.isEmpty());
        cache.Store(a, Video(a, QStringLiteral("http://m/a")));
        cache.Unmark(b);
        QVERIFY(!cache.IsPending(a) && !cache.IsPending(b));
        QTRY_COMPARE(heard.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(heard, (QStringList{"a:answer", "b:none"}));
        // Not pending: told at once, from the event loop.
        cache.WhenSettled(a, &context, [&] { heard << QStringLiteral("late"); });
        QCOMPARE(heard.size(), 2);
        QTRY_COMPARE(heard.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestExtractorAnswerCache)
#include "tst_ExtractorAnswerCache.moc"
