// The look into a media file for the chapters it carries itself: real files
// made by the ffmpeg tool, served by the real tunewell-sitesim, fetched in
// ranges by the real fetcher, read by libavformat from those bytes alone.
#include "ChapteredMedia.h"
#include "ExtractorProcess.h"
#include "MediaChapterProbe.h"
#include "SiteSim.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QList<QPair<double, QString>> kChapters{
    {0, QStringLiteral("Sunrise")}, {30, QStringLiteral("Open Road")}, {70, QStringLiteral("Homecoming")}};

QStringList Titles(const TChapterList& chapters)
{
    QStringList titles;
    for (const TChapter& chapter : chapters)
        titles.append(QStringLiteral("%1 %2").arg(chapter.Start, 0, 'f', 1).arg(chapter.Title));
    return titles;
}

QByteArray Box(const char* type, quint32 size)
{
    QByteArray box(int(size), '\0');
    box[0] = char(size >> 24);
    box[1] = char(size >> 16);
    box[2] = char(size >> 8);
    box[3] = char(size);
    box.replace(4, 4, type);
    return box;
}

} // namespace

class TestMediaChapterProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString d = m_dir.path();
        QString why;
        QVERIFY2(MediaFixtures::MakeChaptered(d + QStringLiteral("/front.m4a"), 100, kChapters, true, &why),
                 qPrintable(why));
        QVERIFY2(MediaFixtures::MakeChaptered(d + QStringLiteral("/end.m4a"), 100, kChapters, false, &why),
                 qPrintable(why));
        QVERIFY2(MediaFixtures::MakeChaptered(d + QStringLiteral("/album.webm"), 100, kChapters, false, &why),
                 qPrintable(why));
        QVERIFY2(MediaFixtures::MakeChaptered(d + QStringLiteral("/plain.m4a"), 100, {}, false, &why),
                 qPrintable(why));
        // The files must be larger than the first look, or the index at the
        // end would come with it.
        QVERIFY(QFileInfo(d + QStringLiteral("/end.m4a")).size() > 2 * TMediaChapterProbe::KHeadBytes);
        m_log = d + QStringLiteral("/requests.log");
        m_site.SetRequestLog(m_log);
        QVERIFY2(m_site.Start({QStringLiteral("--release-dir"), d}), qPrintable(m_site.ErrorString()));
        QFile list(d + QStringLiteral("/list.m4a"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXT-X-TARGETDURATION:100\n#EXTINF:100,\n" + m_site.Url().toUtf8() +
                   "/release/download/front.m4a\n#EXT-X-ENDLIST\n");
        list.close();
    }

    void chaptersOfTheServedFile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("expected");
        const QStringList three{QStringLiteral("0.0 Sunrise"), QStringLiteral("30.0 Open Road"),
                                QStringLiteral("70.0 Homecoming")};
        QTest::newRow("MP4, index before the media") << "/release/download/front.m4a" << three;
        QTest::newRow("MP4, index after the media") << "/release/download/end.m4a" << three;
        QTest::newRow("WebM") << "/release/download/album.webm" << three;
        QTest::newRow("no chapters") << "/release/download/plain.m4a" << QStringList();
        QTest::newRow("garbage") << "/bytes?n=3000000" << QStringList();
        QTest::newRow("garbage, smaller than the look") << "/bytes?n=5000" << QStringList();
        QTest::newRow("server refuses") << "/bytes?n=3000000&fault=error&status=403" << QStringList();
        QTest::newRow("file missing") << "/release/download/gone.m4a" << QStringList();
        QTest::newRow("empty answer") << "/bytes?n=0" << QStringList();
        QTest::newRow("cut short") << "/release/download/end.m4a?fault=short" << QStringList();
        // A playlist naming other media is no file with chapters, and not followed.
        QTest::newRow("a playlist") << "/release/download/list.m4a" << QStringList();
    }
    void chaptersOfTheServedFile()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, expected);
        TMediaChapterProbe probe;
        QSignalSpy finished(&probe, &TMediaChapterProbe::Finished);
        TExtractorVideo video;
        video.MediaURL = m_site.Url(address);
        probe.Start(video);
        QVERIFY(probe.Busy());
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!probe.Busy());
        QCOMPARE(Titles(finished.at(0).at(0).value<TChapterList>()), expected);
    }

    // One look at a file whose first bytes hold its index, two (its start
    // and its index) at one whose index follows the media. Each look is a
    // range: the fetcher refuses a body longer than the look, and every
    // file here is longer. The playlist's entry (front.m4a) is not followed.
    void looksAtWhatIsNeeded()
    {
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        for (const auto& [name, looks] : {std::pair{"front.m4a", 1}, std::pair{"end.m4a", 2},
                                          std::pair{"album.webm", 1}, std::pair{"plain.m4a", 2}})
            QVERIFY2(text.count(QStringLiteral("/release/download/%1 ").arg(QLatin1String(name))) == looks,
                     qPrintable(name + QStringLiteral(" in:\n") + text));
    }

    // The look asks for the media as the download would: the format the
    // extractor chose, with its headers and its host's cookies (the stand-in
    // extractor's answer, the real-site-shaped service refusing a request
    // without them); and only for a range.
    void asksAsTheDownloadDoes_data()
    {
        QTest::addColumn<bool>("withCookies");
        QTest::addColumn<QString>("logged");
        QTest::newRow("as answered") << true << " 206 range=bytes=0-1048575 ";
        QTest::newRow("without the cookies") << false << " 403 ";
    }
    void asksAsTheDownloadDoes()
    {
        QFETCH(bool, withCookies);
        QFETCH(QString, logged);
        QString id;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            if (!song.Large) {
                id = song.Id;
                break;
            }
        QVERIFY(!id.isEmpty());
        const QString address = QStringLiteral("https://www.youtube.com/watch?v=") + id;
        QProcess extractor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TW_STANDIN_SITE"), m_site.Url());
        extractor.setProcessEnvironment(environment);
        extractor.start(qEnvironmentVariable("TW_SOURCE_DIR") +
                            QStringLiteral("/tests/support/standin-extractor.py"),
                        TExtractorProcess::VideoArguments(address));
        QVERIFY(extractor.waitForFinished(60000));
        TExtractorVideo video;
        QString why;
        QVERIFY2(ParseExtractorVideo(extractor.readAllStandardOutput(), address, video, why),
                 qPrintable(why));
        QVERIFY(!video.Headers.isEmpty());
        QVERIFY(!video.Cookies.isEmpty());
        if (!withCookies)
            video.Cookies.clear();

        TMediaChapterProbe probe;
        QSignalSpy finished(&probe, &TMediaChapterProbe::Finished);
        probe.Start(video);
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.at(0).at(0).value<TChapterList>().isEmpty()); // the site's songs carry none
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        QString last;
        for (const QString& line : lines)
            if (line.contains(QStringLiteral("/rs/videoplayback")))
                last = line;
        QVERIFY2(last.contains(logged), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("X-Media-Client")), qPrintable(last));
    }

    // A server that stops sending: the look gives up after its read timeout
    // and offers nothing.
    void silentServerGivesNothing()
    {
        TMediaChapterProbe probe;
        probe.SetReadTimeout(1);
        QSignalSpy finished(&probe, &TMediaChapterProbe::Finished);
        TExtractorVideo video;
        video.MediaURL = m_site.Url(QStringLiteral("/bytes?n=500000&fault=stall&k=100&delay=8000"));
        probe.Start(video);
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.at(0).at(0).value<TChapterList>().isEmpty());
    }

    void stopsWithWorkInFlight()
    {
        // Destroyed while its request runs: nothing is told, nothing hangs.
        auto probe = std::make_unique<TMediaChapterProbe>();
        QSignalSpy finished(probe.get(), &TMediaChapterProbe::Finished);
        TExtractorVideo video;
        video.MediaURL = m_site.Url(QStringLiteral("/release/download/end.m4a?fault=drip&piece=64&delay=50"));
        probe->Start(video);
        probe.reset();
        QCOMPARE(finished.size(), 0);
    }

    void whereTheIndexIs_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        const QByteArray ftyp = Box("ftyp", 24);
        QTest::newRow("index in the head")
            << ftyp + Box("moov", 100) + Box("mdat", 16) << qint64(10000) << qint64(-1) << qint64(-1);
        QTest::newRow("index after the media")
            << ftyp + Box("mdat", 5000).left(200) << qint64(5500) << qint64(5024) << qint64(5499);
        QTest::newRow("index longer than allowed")
            << ftyp + Box("mdat", 5000).left(200) << qint64(90000) << qint64(5024) << qint64(5024 + 1000 - 1);
        QTest::newRow("index begun in the head, cut")
            << ftyp + Box("moov", 900).left(200) << qint64(9000) << qint64(224) << qint64(923);
        QTest::newRow("media to the end of the file (size 0)")
            << ftyp + Box("mdat", 8).replace(0, 4, QByteArray(4, '\0')) << qint64(9000) << qint64(-1)
            << qint64(-1);
        QTest::newRow("a box past the file's end")
            << ftyp + Box("mdat", 5000).left(200) << qint64(3000) << qint64(-1) << qint64(-1);
        QTest::newRow("a box too small to be one")
            << ftyp + Box("mdat", 8).replace(3, 1, "\x04") << qint64(9000) << qint64(-1) << qint64(-1);
        QTest::newRow("no MP4") << QByteArray(4000, 'x') << qint64(9000) << qint64(-1) << qint64(-1);
        QTest::newRow("whole file in the head")
            << ftyp + Box("mdat", 100) << qint64(124) << qint64(-1) << qint64(-1);
    }
    void whereTheIndexIs()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, total);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const TByteSpan span = Mp4IndexBeyond(head, total, 1000);
        QCOMPARE(span.First, first);
        QCOMPARE(span.Last, last);
    }

private:
    QTemporaryDir m_dir;
    TSiteSim m_site;
    QString m_log;
};

QTEST_GUILESS_MAIN(TestMediaChapterProbe)
#include "tst_MediaChapterProbe.moc"
