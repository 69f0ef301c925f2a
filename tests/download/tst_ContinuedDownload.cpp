// A download task that continues a media file from what it holds, against a
// real tunewell-sitesim: only the rest is fetched when the kept bytes fit the
// stream; bytes that cannot be part of it (a file longer than the stream, a
// stream of another length, a server without ranges) make the task fetch the
// whole stream again; the result is always the stream, byte for byte.
#include "DownloadItem.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTimeout = 60000;

} // namespace

class TestContinuedDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large) {
                m_song = song;
                break;
            }
        }
        QVERIFY(!m_song.Id.isEmpty());
        // The stream as one plain download gives it.
        TDownloadItem item;
        item.SetURL(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        item.SetFileName(m_env.Root() + QStringLiteral("/whole.mtd"));
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished, kTimeout);
        m_media = HermeticEnv::ReadFile(item.FileName());
        QVERIFY(m_media.size() > 10000);
    }

    void keptBytes_data()
    {
        QTest::addColumn<QByteArray>("kept");     // what the file holds before the task starts
        QTest::addColumn<qint64>("knownSize");    // the stream length the task remembers; 0 none
        QTest::addColumn<QString>("siteMode");    // the site's switches
        QTest::addColumn<qint64>("expectedSent"); // body bytes the site sends; -1: the whole stream again
        QTest::addColumn<int>("expectedRanges");
        const QByteArray media = m_media;
        const qint64 size = media.size();
        QTest::newRow("a prefix: the rest only")
            << media.left(size / 3) << size << QString() << size - size / 3 << 1;
        QTest::newRow("a prefix, length not known")
            << media.left(1000) << qint64(0) << QString() << size - 1000 << 1;
        QTest::newRow("the whole stream: nothing to fetch") << media << size << QString() << qint64(0) << 0;
        QTest::newRow("longer than the stream")
            << media + QByteArray(500, 'x') << qint64(0) << QString() << qint64(-1) << 0;
        QTest::newRow("a stream of another length")
            << media.left(size / 2) << size + 4096 << QString() << qint64(-1) << 1;
        QTest::newRow("no range support")
            << QByteArray(size / 2, 'z') << size << QStringLiteral("norange=1") << qint64(-1) << 0;
    }

    void keptBytes()
    {
        QFETCH(QByteArray, kept);
        QFETCH(qint64, knownSize);
        QFETCH(QString, siteMode);
        QFETCH(qint64, expectedSent);
        QFETCH(int, expectedRanges);
        m_site.Get(QStringLiteral("/admin/media?reset=1&") + siteMode);
        const QString file = m_env.Root() + QStringLiteral("/kept.mtd");
        HermeticEnv::WriteFile(file, kept);

        TDownloadItem item;
        item.SetURL(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        item.SetFileName(file);
        item.SetContinuePartial(true);
        if (knownSize > 0)
            item.Comment().SetValue(QStringLiteral("StreamSize"), QString::number(knownSize));
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QVERIFY2(item.DownloadState() == KFinished, qPrintable(item.FailReason()));
        QVERIFY(HermeticEnv::ReadFile(file) == m_media);
        QCOMPARE(item.StreamSize(), qint64(m_media.size()));
        const qint64 sent = m_site.Stat(QStringLiteral("bytes"));
        if (expectedSent >= 0)
            QCOMPARE(sent, expectedSent);
        else // the whole stream, besides what a refused answer had on its way
            QVERIFY2(sent >= m_media.size() && sent < 2 * m_media.size(), qPrintable(QString::number(sent)));
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), expectedRanges);
    }

    // A task that does not continue empties its file, as before.
    void notContinuedStartsFromZero()
    {
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const QString file = m_env.Root() + QStringLiteral("/fresh.mtd");
        HermeticEnv::WriteFile(file, m_media.left(5000));
        TDownloadItem item;
        item.SetURL(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        item.SetFileName(file);
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished, kTimeout);
        QVERIFY(HermeticEnv::ReadFile(file) == m_media);
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), 0);
    }

    // Something other than the program's own file at the media file's name:
    // the task fails saying why, writes nothing anywhere and asks nothing of
    // the site; the other file keeps its bytes.
    void foreignFileAtTheNameRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("continued");
        QTest::addColumn<QString>("reason");
        for (const bool continued : {false, true}) {
            const char* how = continued ? ", continued" : ", from zero";
            QTest::addRow("hard link%s", how) << "hardlink" << continued << "hard link";
            QTest::addRow("symbolic link%s", how) << "symlink" << continued << "link";
            QTest::addRow("named pipe%s", how) << "fifo" << continued << "not a plain file";
        }
    }
    void foreignFileAtTheNameRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, continued);
        QFETCH(QString, reason);
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const QString dir = m_env.Root() + QStringLiteral("/foreign-") + QTest::currentDataTag();
        const QString victim = dir + QStringLiteral("/victim.txt");
        const QString file = dir + QStringLiteral("/song.mtd");
        HermeticEnv::WriteFile(victim, "nineteen bytes here");
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(file).constData()), 0);
        else if (kind == QLatin1String("symlink"))
            QVERIFY(QFile::link(victim, file));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);

        TDownloadItem item;
        item.SetURL(m_site.Url(QStringLiteral("/media/") + m_song.Id));
        item.SetFileName(file);
        item.SetContinuePartial(continued);
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QCOMPARE(item.DownloadState(), KFailed);
        QVERIFY2(item.FailReason().contains(reason), qPrintable(item.FailReason()));
        QCOMPARE(HermeticEnv::ReadFile(victim), QByteArray("nineteen bytes here"));
        QCOMPARE(m_site.Stat(QStringLiteral("bytes")), qint64(0));
    }

private:
    HermeticEnv m_env;
    TSiteSim m_site;
    TSiteSim::TSong m_song;
    QByteArray m_media;
};

QTEST_GUILESS_MAIN(TestContinuedDownload)
#include "tst_ContinuedDownload.moc"
