// A download task against media served the way the real site serves them
// (tunewell-sitesim's /rs/videoplayback): fetched in consecutive range
// requests of the size the extractor named, each with the headers and the
// cookie the answer named for that host, continued across parts after a
// pause and in a new task, and always the stream byte for byte. The cookie's
// value appears in no log line the task writes.
#include "DownloadItem.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kTimeout = 60000;

struct TLoggedRange
{
    qint64 First = -1;
    qint64 Last = -1;
    QString Line;
};

} // namespace

class TestPartedDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_log = m_env.Root() + QStringLiteral("/site-requests.log");
        m_site.SetRequestLog(m_log);
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds >= 5) {
                m_song = song;
                break;
            }
        }
        QVERIFY(!m_song.Id.isEmpty());
        m_cookie = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(QByteArray("rspass:") + m_song.Id.toUtf8()),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(24));
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        TDownloadItem whole;
        whole.SetURL(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        whole.SetFileName(m_env.Root() + QStringLiteral("/whole.mtd"));
        whole.Download();
        QTRY_VERIFY_WITH_TIMEOUT(whole.DownloadState() == KFinished, kTimeout);
        m_media = HermeticEnv::ReadFile(whole.FileName());
        QVERIFY(m_media.size() > 40000);
    }

    void inParts_data()
    {
        QTest::addColumn<qint64>("chunk");
        QTest::newRow("16 KiB parts") << qint64(16384);
        QTest::newRow("parts that do not divide the stream") << qint64(25000);
        QTest::newRow("one part of exactly the stream") << qint64(-1); // the media's own size
        QTest::newRow("a part larger than the stream") << qint64(10485760);
    }

    void inParts()
    {
        QFETCH(qint64, chunk);
        if (chunk < 0)
            chunk = m_media.size();
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const qsizetype logStart = HermeticEnv::ReadFile(m_log).size();
        const QString file = m_env.Root() + QStringLiteral("/parts.mtd");
        QFile::remove(file);
        QStringList taskLog;
        TDownloadItem item;
        Prepare(item, chunk, file, taskLog);
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QVERIFY2(item.DownloadState() == KFinished, qPrintable(item.FailReason()));
        QVERIFY(HermeticEnv::ReadFile(file) == m_media);
        QCOMPARE(item.StreamSize(), qint64(m_media.size()));
        // Nothing fetched twice, every part a range answer of at most the part size.
        QCOMPARE(m_site.Stat(QStringLiteral("bytes")), qint64(m_media.size()));
        const qint64 parts = (m_media.size() + chunk - 1) / chunk;
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), parts);
        // The site logs each answer from the thread that served it, after sending
        // it, so a line may come late or before its predecessor's.
        QTRY_COMPARE_WITH_TIMEOUT(LoggedRanges(logStart).size(), parts, kTimeout);
        QList<TLoggedRange> ranges = LoggedRanges(logStart);
        std::sort(ranges.begin(), ranges.end(),
                  [](const TLoggedRange& a, const TLoggedRange& b) { return a.First < b.First; });
        qint64 next = 0;
        for (const TLoggedRange& range : ranges) {
            QCOMPARE(range.First, next);
            // The first part asks before the stream's length is known.
            QCOMPARE(range.Last, next == 0 ? chunk - 1 : std::min(next + chunk, qint64(m_media.size())) - 1);
            QVERIFY2(range.Line.contains(QLatin1String(" cookie=matched")), qPrintable(range.Line));
            QVERIFY2(range.Line.contains(QLatin1String("X-Media-Client")), qPrintable(range.Line));
            next = range.Last + 1;
        }
        QVERIFY(!taskLog.isEmpty());
        QVERIFY(!taskLog.join(QLatin1Char('\n')).contains(m_cookie));
    }

    // What the answer named is required: without it the site refuses, and a
    // cookie named for another host is not sent to this one.
    void refusedWithoutWhatTheAnswerNamed_data()
    {
        QTest::addColumn<QString>("cookies");
        QTest::addColumn<QString>("cookieHost");
        QTest::addColumn<bool>("header");
        QTest::newRow("no cookie") << ""
                                   << "127.0.0.1" << true;
        QTest::newRow("the cookie for another host") << "RSPASS=%1"
                                                     << "media.example" << true;
        QTest::newRow("no header") << "RSPASS=%1"
                                   << "127.0.0.1" << false;
    }

    void refusedWithoutWhatTheAnswerNamed()
    {
        QFETCH(QString, cookies);
        QFETCH(QString, cookieHost);
        QFETCH(bool, header);
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const QString file = m_env.Root() + QStringLiteral("/refused.mtd");
        QStringList taskLog;
        TDownloadItem item;
        Prepare(item, 16384, file, taskLog);
        item.SetCookies(cookies.contains(QLatin1String("%1")) ? cookies.arg(m_cookie) : cookies, cookieHost);
        if (!header)
            item.SetExtraHeaders({});
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFailed || item.DownloadState() == KFinished,
                                 kTimeout);
        QCOMPARE(item.DownloadState(), KFailed);
        QVERIFY2(item.FailReason().contains(QLatin1String("403")), qPrintable(item.FailReason()));
    }

    // Paused in the middle, continued in the same task and then in a new one
    // (as after a restart, by the file's own record): each continuation asks
    // for the rest from what the file holds, still in parts.
    void continuedAcrossParts()
    {
        constexpr qint64 chunk = 16384;
        m_site.Get(QStringLiteral("/admin/media?reset=1&rate=60000"));
        const qsizetype logStart = HermeticEnv::ReadFile(m_log).size();
        const QString file = m_env.Root() + QStringLiteral("/paused.mtd");
        QFile::remove(file);
        QStringList taskLog;
        qint64 keptAtPause = 0;
        {
            TDownloadItem item;
            Prepare(item, chunk, file, taskLog);
            item.Download();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > chunk + 1000, kTimeout);
            QVERIFY(item.Pause());
            keptAtPause = QFileInfo(file).size();
            QVERIFY(keptAtPause < m_media.size());
            QVERIFY(item.Unpause());
            item.Download();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > keptAtPause + chunk, kTimeout);
            item.Abort(); // as a program that ends: the file keeps its bytes
        }
        const qint64 keptAtEnd = QFileInfo(file).size();
        QVERIFY(keptAtEnd > keptAtPause && keptAtEnd < m_media.size());
        m_site.Get(QStringLiteral("/admin/media?rate=0"));
        TDownloadItem later;
        Prepare(later, chunk, file, taskLog);
        later.SetContinuePartial(true);
        later.Download();
        QTRY_VERIFY_WITH_TIMEOUT(later.DownloadState() == KFinished || later.DownloadState() == KFailed,
                                 kTimeout);
        QVERIFY2(later.DownloadState() == KFinished, qPrintable(later.FailReason()));
        QVERIFY(HermeticEnv::ReadFile(file) == m_media);
        // A stopped request is logged when its connection ends, and any answer
        // after it was sent, so by the bytes, not the order.
        const auto furthest = [this, logStart] {
            qint64 last = -1;
            for (const TLoggedRange& range : LoggedRanges(logStart))
                last = std::max(last, range.Last);
            return last;
        };
        QTRY_COMPARE_WITH_TIMEOUT(furthest(), qint64(m_media.size()) - 1, kTimeout);
        const QList<TLoggedRange> ranges = LoggedRanges(logStart);
        QList<qint64> firsts;
        for (const TLoggedRange& range : ranges) {
            QVERIFY2(range.Last - range.First + 1 <= chunk, qPrintable(range.Line));
            firsts.append(range.First);
        }
        QVERIFY2(firsts.contains(keptAtPause), qPrintable(QString::number(keptAtPause)));
        QVERIFY2(firsts.contains(keptAtEnd), qPrintable(QString::number(keptAtEnd)));
        QVERIFY(!taskLog.join(QLatin1Char('\n')).contains(m_cookie));
    }

private:
    // A task for the song's real-site-shaped address with what the extractor
    // would have named: the header, the cookie for the site's host, the part size.
    void Prepare(TDownloadItem& item, qint64 chunk, const QString& file, QStringList& taskLog)
    {
        const qint64 expire = QDateTime::currentSecsSinceEpoch() + 3600;
        item.SetURL(m_site.Url(QStringLiteral("/rs/videoplayback?id=%1&itag=140&expire=%2&chunk=%3")
                                   .arg(m_song.Id)
                                   .arg(expire)
                                   .arg(chunk)));
        item.SetFileName(file);
        item.SetExtraHeaders({QStringLiteral("X-Media-Client: WEB")});
        item.SetCookies(QStringLiteral("RSPASS=") + m_cookie, QStringLiteral("127.0.0.1"));
        item.SetChunkSize(chunk);
        item.SetOnLog([this, &taskLog](const QString& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            taskLog.append(line);
        });
    }

    // The media requests the site logged since the log had logStart bytes.
    QList<TLoggedRange> LoggedRanges(qsizetype logStart) const
    {
        static const QRegularExpression line(
            QStringLiteral("^sitesim-request GET /rs/videoplayback\\S* 206 range=bytes=(\\d+)-(\\d+) .*$"),
            QRegularExpression::MultilineOption);
        QList<TLoggedRange> ranges;
        const QString text = QString::fromUtf8(HermeticEnv::ReadFile(m_log).mid(logStart));
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ranges.append({m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(0)});
        }
        return ranges;
    }

    HermeticEnv m_env;
    TSiteSim m_site;
    TSiteSim::TSong m_song;
    QByteArray m_media;
    QString m_cookie;
    QString m_log;
    std::mutex m_logLock;
};

QTEST_GUILESS_MAIN(TestPartedDownload)
#include "tst_PartedDownload.moc"
