// A download task that continues a media file from what it holds, against a
// real tunewell-sitesim: only the rest is fetched when the kept bytes are of a
// known stream (its length and validator recorded with the task or the file)
// that the server still serves; bytes that cannot be part of it (no record, a
// file longer than the stream, a stream of another length or a changed one, a
// server without ranges, a lying 416) make the task fetch the whole stream
// again; the result is always the stream the site serves now, byte for byte.
#include "DownloadItem.h"
#include "HermeticEnv.h"
#include "SiteSim.h"
#include "StreamRecord.h"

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
        // The stream as one plain download gives it, in both editions.
        for (int edition : {1, 0}) {
            m_site.Get(QStringLiteral("/admin/media?reset=1&edition=%1").arg(edition));
            TDownloadItem item;
            item.SetURL(MediaUrl());
            item.SetFileName(m_env.Root() + QStringLiteral("/whole.mtd"));
            item.Download();
            QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished, kTimeout);
            m_media[edition] = HermeticEnv::ReadFile(item.FileName());
            m_validator[edition] = item.Comment().Value(QStringLiteral("StreamValidator")).toLatin1();
            QVERIFY(m_media[edition].size() > 10000);
            QVERIFY(m_validator[edition].startsWith('"'));
            // The file carries the same record as the task.
            QCOMPARE(FileRecord(item.FileName()),
                     (TStreamRecord{m_media[edition].size(), m_validator[edition]}));
        }
        QCOMPARE(m_media[0].size(), m_media[1].size());
        QVERIFY(m_media[0] != m_media[1]);
        QVERIFY(m_validator[0] != m_validator[1]);
    }

    void keptBytes_data()
    {
        QTest::addColumn<QByteArray>("kept");     // what the file holds before the task starts
        QTest::addColumn<QString>("record");      // who recorded the stream: "task", "file", "both", "none"
        QTest::addColumn<qint64>("knownSize");    // the stream length recorded
        QTest::addColumn<QString>("siteMode");    // the site's switches
        QTest::addColumn<int>("edition");         // of the stream the site serves now
        QTest::addColumn<qint64>("expectedSent"); // body bytes the site sends; -1: the whole stream again
        QTest::addColumn<int>("expectedRanges");
        const QByteArray media = m_media[0];
        const qint64 size = media.size();
        const QByteArray prefix = media.left(size / 3);
        const qint64 rest = size - size / 3;
        QTest::newRow("a prefix recorded by both: the rest only")
            << prefix << "both" << size << QString() << 0 << rest << 1;
        QTest::newRow("a prefix recorded by the file (a new run)")
            << prefix << "file" << size << QString() << 0 << rest << 1;
        QTest::newRow("a prefix the file has no record of")
            << prefix << "task" << size << QString() << 0 << qint64(-1) << 0;
        QTest::newRow("bytes planted without any record")
            << QByteArray(size / 3, '\0') << "none" << size << QString() << 0 << qint64(-1) << 0;
        QTest::newRow("the whole stream: nothing to fetch")
            << media << "both" << size << QString() << 0 << qint64(0) << 0;
        QTest::newRow("longer than the stream")
            << media + QByteArray(500, 'x') << "both" << size << QString() << 0 << qint64(-1) << 0;
        QTest::newRow("a stream of another length")
            << media.left(size / 2) << "both" << size + 4096 << QString() << 0 << qint64(-1) << 1;
        QTest::newRow("no range support") << QByteArray(size / 2, 'z') << "both" << size
                                          << QStringLiteral("norange=1") << 0 << qint64(-1) << 0;
        QTest::newRow("ranges only to HTTP/1.1")
            << prefix << "both" << size << QStringLiteral("http11=1") << 0 << rest << 1;
        QTest::newRow("the stream changed, same length")
            << prefix << "both" << size << QStringLiteral("edition=1") << 1 << qint64(-1) << 0;
        QTest::newRow("the stream changed, If-Range not looked at")
            << prefix << "file" << size << QStringLiteral("edition=1&ignoreifrange=1") << 1 << qint64(-1)
            << 1;
        QTest::newRow("416 naming the kept length")
            << prefix << "both" << size << QStringLiteral("lie416=1") << 0 << qint64(-1) << 0;
        QTest::newRow("the server now names streams by date only")
            << prefix << "both" << size << QStringLiteral("validators=date") << 0 << qint64(-1) << 0;
    }

    void keptBytes()
    {
        QFETCH(QByteArray, kept);
        QFETCH(QString, record);
        QFETCH(qint64, knownSize);
        QFETCH(QString, siteMode);
        QFETCH(int, edition);
        QFETCH(qint64, expectedSent);
        QFETCH(int, expectedRanges);
        m_site.Get(QStringLiteral("/admin/media?reset=1&") + siteMode);
        const QString file = m_env.Root() + QStringLiteral("/kept.mtd");
        QFile::remove(file);
        HermeticEnv::WriteFile(file, kept);
        const TStreamRecord known{knownSize, m_validator[0]};
        if (record == QLatin1String("file") || record == QLatin1String("both"))
            QVERIFY(SetFileRecord(file, known));

        TDownloadItem item;
        item.SetURL(MediaUrl());
        item.SetFileName(file);
        item.SetContinuePartial(true);
        if (record == QLatin1String("task") || record == QLatin1String("both")) {
            item.Comment().SetValue(QStringLiteral("StreamSize"), QString::number(knownSize));
            item.Comment().SetValue(QStringLiteral("StreamValidator"), QString::fromLatin1(known.Validator));
        }
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QVERIFY2(item.DownloadState() == KFinished, qPrintable(item.FailReason()));
        const QByteArray& media = m_media[edition];
        QVERIFY(HermeticEnv::ReadFile(file) == media);
        QCOMPARE(item.StreamSize(), qint64(media.size()));
        const qint64 sent = m_site.Stat(QStringLiteral("bytes"));
        if (expectedSent >= 0)
            QCOMPARE(sent, expectedSent);
        else // the whole stream, besides what a refused answer had on its way
            QVERIFY2(sent >= media.size() && sent < 2 * media.size(), qPrintable(QString::number(sent)));
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), expectedRanges);
        // Task and file now name the stream the bytes came from.
        const QByteArray validator = item.Comment().Value(QStringLiteral("StreamValidator")).toLatin1();
        if (!siteMode.contains(QLatin1String("validators=")))
            QCOMPARE(validator, m_validator[edition]);
        if (expectedSent != 0)
            QCOMPARE(FileRecord(file), (TStreamRecord{media.size(), validator}));
    }

    // A task that does not continue empties its file, as before.
    void notContinuedStartsFromZero()
    {
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        const QString file = m_env.Root() + QStringLiteral("/fresh.mtd");
        HermeticEnv::WriteFile(file, m_media[0].left(5000));
        TDownloadItem item;
        item.SetURL(MediaUrl());
        item.SetFileName(file);
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished, kTimeout);
        QVERIFY(HermeticEnv::ReadFile(file) == m_media[0]);
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), 0);
    }

    // Paused, the stream changed (same length) and resumed: the task starts
    // again from zero and holds the new stream only.
    void pausedThenStreamChanged()
    {
        m_site.Get(QStringLiteral("/admin/media?reset=1&rate=200000"));
        const QString file = m_env.Root() + QStringLiteral("/paused.mtd");
        QFile::remove(file);
        TDownloadItem item;
        item.SetURL(MediaUrl());
        item.SetFileName(file);
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20000 && item.StreamSize() > 0, kTimeout);
        QVERIFY(item.Pause());
        QVERIFY(QFileInfo(file).size() < m_media[0].size());
        QCOMPARE(item.Comment().Value(QStringLiteral("StreamValidator")).toLatin1(), m_validator[0]);
        m_site.Get(QStringLiteral("/admin/media?rate=0&edition=1"));
        QVERIFY(item.Unpause());
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QVERIFY2(item.DownloadState() == KFinished, qPrintable(item.FailReason()));
        QVERIFY(HermeticEnv::ReadFile(file) == m_media[1]);
        QCOMPARE(m_site.Stat(QStringLiteral("ranges")), 0);
    }

    // Answers that are no stream of their own fail the task and record no
    // stream: a part sent for the whole, an error page.
    void answersThatAreNoStream_data()
    {
        QTest::addColumn<QString>("siteMode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("reason");
        QTest::newRow("206 to a request without a range")
            << QStringLiteral("partial=1") << QString() << QStringLiteral("a range answer");
        QTest::newRow("an error page with its length")
            << QString() << QStringLiteral("?fault=error&status=403") << QStringLiteral("HTTP 403");
    }
    void answersThatAreNoStream()
    {
        QFETCH(QString, siteMode);
        QFETCH(QString, query);
        QFETCH(QString, reason);
        m_site.Get(QStringLiteral("/admin/media?reset=1&") + siteMode);
        TDownloadItem item;
        item.SetURL(MediaUrl() + query);
        item.SetFileName(m_env.Root() + QStringLiteral("/nostream.mtd"));
        item.Download();
        QTRY_VERIFY_WITH_TIMEOUT(item.DownloadState() == KFinished || item.DownloadState() == KFailed,
                                 kTimeout);
        QCOMPARE(item.DownloadState(), KFailed);
        QVERIFY2(item.FailReason().contains(reason), qPrintable(item.FailReason()));
        QCOMPARE(item.StreamSize(), qint64(0));
        QVERIFY(item.Comment().Value(QStringLiteral("StreamValidator")).isEmpty());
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
    QString MediaUrl() const { return m_site.Url(QStringLiteral("/media/") + m_song.Id); }

    static TStreamRecord FileRecord(const QString& path)
    {
        QFile file(path);
        TStreamRecord record;
        if (file.open(QIODevice::ReadOnly))
            ReadStreamRecord(file.handle(), record);
        return record;
    }
    static bool SetFileRecord(const QString& path, const TStreamRecord& record)
    {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && WriteStreamRecord(file.handle(), record);
    }

    HermeticEnv m_env;
    TSiteSim m_site;
    TSiteSim::TSong m_song;
    QByteArray m_media[2];     // the stream of each edition
    QByteArray m_validator[2]; // and what identifies it
};

QTEST_GUILESS_MAIN(TestContinuedDownload)
#include "tst_ContinuedDownload.moc"
