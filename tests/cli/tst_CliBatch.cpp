// "tunewell-cli get --all": every song of a result page, as real processes
// against a real tunewell-sitesim: the songs the archive holds skipped, the
// others saved, and the page's playlist in its order (the skipped songs'
// earlier files among them), which mpg123 plays through; with the playlist
// option off none is written. Options that name one song are refused.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QtTest>

namespace {

constexpr int kRunTimeout = 300000;

} // namespace

class TestCliBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
    }

    void refusedWithAll_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("one song picked")
            << QStringList{"get", "love", "--all", "--pick", "2"} << "--all and --pick exclude each other";
        QTest::newRow("one title for all")
            << QStringList{"get", "love", "--title", "T", "--all"} << "--all and --title exclude each other";
        QTest::newRow("one length for all") << QStringList{"get", "love", "--all", "--length", "3"}
                                            << "--all and --length exclude each other";
        QTest::newRow("not an option of download")
            << QStringList{"download", "abc", "--all"} << "download has no option --all";
        const QString numbers = QStringLiteral("--track-numbers numbers the songs of one list");
        QTest::newRow("a search has no order of its own")
            << QStringList{"get", "love", "--all", "--track-numbers"} << numbers;
        QTest::newRow("one song of a list")
            << QStringList{"get", "http://127.0.0.1:9/feed", "--track-numbers"} << numbers;
        QTest::newRow("two lists at once")
            << QStringList{"download", "http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "--track-numbers"}
            << numbers;
        QTest::newRow("a video id") << QStringList{"download", "abc", "--track-numbers"} << numbers;
        QTest::newRow("a page of none") << QStringList{"get", "love", "--all", "--page", "0"}
                                        << "--page needs a whole number of at least 1";
    }
    void refusedWithAll()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const TCliResult r = m_cli.Run(args);
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.contains(error), qPrintable(r.Err));
        QCOMPARE(r.Out, QString());
    }

    void wholePageWithPlaylist()
    {
        QList<TSiteSim::TSong> love;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (QString(song.Title + ' ' + song.Artist).contains(QLatin1String("love"), Qt::CaseInsensitive))
                love.append(song);
        }
        const QList<TSiteSim::TSong> page = love.mid(10, 10);
        QVERIFY(page.size() >= 3);
        const QString music = m_env.Root() + "/music";
        const QString archive = m_env.Root() + "/archive.txt";
        // The page's second song was saved before, elsewhere.
        const QString earlier = m_env.Root() + "/earlier/second.mp3";
        QVERIFY(QDir().mkpath(m_env.Root() + "/earlier"));
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", earlier}),
                 0);
        HermeticEnv::WriteFile(archive, (page[1].Id + '\t' + earlier + '\n').toUtf8());

        const TCliResult run = m_cli.Run(
            {"get", "love", "--all", "--page", "2", "--dir", music, "--bitrate", "64", "--archive", archive},
            kRunTimeout);
        QCOMPARE(run.ExitCode, 0);
        const QStringList out = run.OutLines();
        const QString list = music + "/love (2).m3u8";
        // A line for the skipped song, one per saved song, and the playlist last.
        QCOMPARE(out.size(), page.size() + 1);
        QVERIFY2(out[0].startsWith(page[1].Id + ": skipped, already downloaded to " + earlier),
                 qPrintable(out[0]));
        QCOMPARE(out.last(), list);
        const QStringList saved = out.mid(1, page.size() - 1);

        const QStringList lines =
            QString::fromUtf8(HermeticEnv::ReadFile(list)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 2 * page.size());
        QCOMPARE(lines[0], QStringLiteral("#EXTM3U"));
        int next = 0;
        for (int i = 0; i < page.size(); ++i) {
            QVERIFY2(lines[1 + 2 * i].startsWith(QStringLiteral("#EXTINF:%1,").arg(page[i].Seconds)),
                     qPrintable(lines[1 + 2 * i]));
            const QString path = QDir::cleanPath(QDir(music).absoluteFilePath(lines[2 + 2 * i]));
            // Saved songs are printed in the order they finish; the list keeps the page's.
            if (i == 1)
                QCOMPARE(path, earlier);
            else
                QVERIFY2(saved.contains(path), qPrintable(path));
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            next += i == 1 ? 0 : 1;
        }
        QCOMPARE(next, saved.size());
        QProcess mpg123;
        mpg123.start("mpg123", {"-q", "-t", "-@", list});
        QVERIFY(mpg123.waitForFinished(120000));
        QCOMPARE(mpg123.exitCode(), 0);

        // Everything is archived now and the option is off: nothing saved, no playlist.
        QCOMPARE(m_cli.Run({"config", "set", "Settings.BatchPlaylist", "0"}).ExitCode, 0);
        const QString other = m_env.Root() + "/other";
        const TCliResult second = m_cli.Run(
            {"get", "love", "--all", "--page", "2", "--dir", other, "--archive", archive}, kRunTimeout);
        QCOMPARE(second.ExitCode, 0);
        QCOMPARE(second.OutLines().filter(": skipped, already downloaded").size(), page.size());
        QCOMPARE(QDir(other).entryList(QDir::Files), QStringList());
        QCOMPARE(m_cli.Run({"config", "set", "Settings.BatchPlaylist", "1"}).ExitCode, 0);
    }

private:
    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
};

QTEST_GUILESS_MAIN(TestCliBatch)
#include "tst_CliBatch.moc"
