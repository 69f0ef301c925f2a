// tunewell-cli follow, follow --check, follow --list and unfollow: the real
// tool and Debian's yt-dlp reading a list of the real tunewell-sitesim whose
// entries the test changes between two checks (--lists). A check saves
// exactly the entries not saved before, keeps the list's .m3u8 in its order,
// and shows an entry gone online without touching its file. The followed
// lists' file is trusted no more than a download.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QtTest>

#include <csignal>

namespace {

constexpr int kRunTimeout = 300000;

QStringList PlaylistPaths(const QString& playlist)
{
    QStringList paths;
    for (const QString& line : QString::fromUtf8(HermeticEnv::ReadFile(playlist)).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            paths.append(line);
    }
    return paths;
}

// A check's output: the saved songs as they finished, in the list's order here, then the playlist.
QStringList Saved(const TCliResult& r, const QStringList& order)
{
    QStringList lines = r.OutLines();
    if (lines.isEmpty())
        return lines;
    const QString playlist = lines.takeLast();
    std::sort(lines.begin(), lines.end(),
              [&order](const QString& x, const QString& y) { return order.indexOf(x) < order.indexOf(y); });
    return lines << playlist;
}

// One list as the followed lists' file holds it.
QByteArray ListJson(const QString& address, const QString& folder, int bitrate, const QString& pattern = {})
{
    const QJsonObject list{
        {"address", address}, {"folder", folder}, {"bitrate", bitrate}, {"pattern", pattern}};
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCliFollow : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSiteSim::TSong> m_songs; // short ones, for quick conversions

    QString ListsDir() const { return m_env.Root() + QStringLiteral("/lists"); }
    QString ListAddress(const QString& name) const
    {
        return m_site.Url(QStringLiteral("/feed?list=") + name);
    }
    void SetList(const QString& name, const QList<TSiteSim::TSong>& songs) const
    {
        QByteArray ids;
        for (const TSiteSim::TSong& song : songs)
            ids += song.Id.toUtf8() + '\n';
        HermeticEnv::WriteFile(ListsDir() + QLatin1Char('/') + name, ids);
    }
    QString m_dataDir; // the tool's user data folder, as "paths" tells it
    QString FollowsFile() const { return m_dataDir + QStringLiteral("/follows.sav"); }
    QString FileOf(const QString& folder, const TSiteSim::TSong& song) const
    {
        return folder + QLatin1Char('/') + song.Title + QStringLiteral(".mp3");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "yt-dlp is not installed (scripts/setup installs it)");
        QVERIFY(QDir().mkpath(ListsDir()));
        QVERIFY2(m_site.Start({QStringLiteral("--lists"), ListsDir()}), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        for (const QString& line : m_cli.Run({"paths"}).OutLines()) {
            if (line.startsWith(QLatin1String("data\t")))
                m_dataDir = line.section(QLatin1Char('\t'), 1);
        }
        QVERIFY(!m_dataDir.isEmpty() && m_dataDir.startsWith(m_env.Root()));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            // Plain titles: the file is named after the title as it is.
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z ]+$"));
            if (!song.Large && song.Seconds <= 8 && plain.match(song.Title).hasMatch())
                m_songs.append(song);
        }
        QVERIFY2(m_songs.size() >= 4, "the catalogue has too few short songs");
    }

    // The list gains two entries and loses one between two checks.
    void gainsTwoLosesOne()
    {
        const TSiteSim::TSong a = m_songs[0], b = m_songs[1], c = m_songs[2], d = m_songs[3];
        const QString music = m_env.Root() + QStringLiteral("/music");
        const QString address = ListAddress(QStringLiteral("mix"));
        SetList(QStringLiteral("mix"), {a, b});

        const TCliResult follow = m_cli.Run({"follow", address, "--dir", music, "--bitrate", "64"});
        QVERIFY2(follow.ExitCode == 0, qPrintable(follow.Err));
        QCOMPARE(follow.OutLines(), QStringList{"following " + address + " into " + music});

        const QString playlist = music + QStringLiteral("/List mix.m3u8");
        const TCliResult first = m_cli.Run({"follow", "--check"}, kRunTimeout);
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        const QStringList order{FileOf(music, a), FileOf(music, b), FileOf(music, c), FileOf(music, d)};
        QCOMPARE(Saved(first, order), (QStringList{FileOf(music, a), FileOf(music, b), playlist}));
        QCOMPARE(PlaylistPaths(playlist), (QStringList{a.Title + ".mp3", b.Title + ".mp3"}));

        // Online now: c, a, d; b is gone.
        SetList(QStringLiteral("mix"), {c, a, d});
        const TCliResult second = m_cli.Run({"follow", "--check"}, kRunTimeout);
        QVERIFY2(second.ExitCode == 0, qPrintable(second.Err));
        // Exactly the two new songs are saved; a is not saved again.
        QCOMPARE(Saved(second, order), (QStringList{FileOf(music, c), FileOf(music, d), playlist}));
        QCOMPARE(PlaylistPaths(playlist),
                 (QStringList{c.Title + ".mp3", a.Title + ".mp3", d.Title + ".mp3"}));
        QVERIFY2(second.Err.contains(address + ": removed online, its file kept: " + b.Title + " (" +
                                     FileOf(music, b) + ")"),
                 qPrintable(second.Err));
        QVERIFY(QFileInfo(FileOf(music, b)).isFile());

        // The list shows what went, with the list's folder and bit rate.
        const TCliResult listed = m_cli.Run({"follow", "--list"});
        QCOMPARE(listed.ExitCode, 0);
        const QStringList rows = listed.OutLines();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].section('\t', 0, 2), address + '\t' + music + "\t64");
        QCOMPARE(rows[0].section('\t', 5, 5), QStringLiteral("3"));
        QCOMPARE(rows[1], "  removed online: " + b.Title + " (" + FileOf(music, b) + ")");

        // Nothing new: nothing saved, and the lost entry is not told again.
        const TCliResult third = m_cli.Run({"follow", "--check", address}, kRunTimeout);
        QVERIFY2(third.ExitCode == 0, qPrintable(third.Err));
        QCOMPARE(third.OutLines(), QStringList{playlist});
        QVERIFY2(!third.Err.contains("removed online"), qPrintable(third.Err));

        // Unfollowed, the songs stay; a second unfollow finds none.
        QCOMPARE(m_cli.Run({"unfollow", address}).ExitCode, 0);
        QCOMPARE(m_cli.Run({"follow", "--list"}).Out, QString());
        QVERIFY(QFileInfo(FileOf(music, c)).isFile() && QFileInfo(playlist).isFile());
        const TCliResult again = m_cli.Run({"unfollow", address});
        QCOMPARE(again.ExitCode, 1);
        QVERIFY2(again.Err.contains("is not followed"), qPrintable(again.Err));
    }

    // A list that cannot be read is not taken for an empty one: nothing of it is removed.
    void unreadableListKeepsItsEntries()
    {
        const QString music = m_env.Root() + QStringLiteral("/gone");
        const QString address = ListAddress(QStringLiteral("soon-gone"));
        SetList(QStringLiteral("soon-gone"), {m_songs[0]});
        QCOMPARE(m_cli.Run({"follow", address, "--dir", music, "--bitrate", "64"}).ExitCode, 0);
        QCOMPARE(m_cli.Run({"follow", "--check", address}, kRunTimeout).ExitCode, 0);
        QVERIFY(QFile::remove(ListsDir() + QStringLiteral("/soon-gone"))); // the site answers 404
        const TCliResult r = m_cli.Run({"follow", "--check", address}, kRunTimeout);
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains(address + ": the list cannot be read"), qPrintable(r.Err));
        QVERIFY2(!r.Err.contains("removed online"), qPrintable(r.Err));
        const TCliResult listed = m_cli.Run({"follow", "--list"});
        QVERIFY2(listed.Out.contains(address + '\t' + music) && !listed.Out.contains("removed online"),
                 qPrintable(listed.Out));
        QCOMPARE(m_cli.Run({"unfollow", address}).ExitCode, 0);
    }

    // A song the archive holds, saved elsewhere by a download of its address,
    // is not saved again; the list's playlist points at that file, and the
    // song the check saves goes into the archive.
    void archiveSaysWhichAreSaved()
    {
        const TSiteSim::TSong a = m_songs[0], b = m_songs[1];
        const QString archive = m_env.Root() + QStringLiteral("/archive.txt");
        const QString elsewhere = m_env.Root() + QStringLiteral("/elsewhere");
        const QString music = m_env.Root() + QStringLiteral("/archived");
        const QString aAddress = m_site.Url(QStringLiteral("/v/") + a.Id);
        const TCliResult single = m_cli.Run(
            {"download", aAddress, "--dir", elsewhere, "--bitrate", "64", "--archive", archive}, kRunTimeout);
        QVERIFY2(single.ExitCode == 0, qPrintable(single.Err));

        const QString address = ListAddress(QStringLiteral("archived"));
        SetList(QStringLiteral("archived"), {a, b});
        QCOMPARE(m_cli.Run({"follow", address, "--dir", music, "--bitrate", "64"}).ExitCode, 0);
        const TCliResult check = m_cli.Run({"follow", "--check", address, "--archive", archive}, kRunTimeout);
        QVERIFY2(check.ExitCode == 0, qPrintable(check.Err));
        const QString playlist = music + QStringLiteral("/List archived.m3u8");
        QCOMPARE(check.OutLines(), (QStringList{FileOf(music, b), playlist}));
        QVERIFY(!QFileInfo::exists(FileOf(music, a)));
        QCOMPARE(PlaylistPaths(playlist),
                 (QStringList{"../elsewhere/" + a.Title + ".mp3", b.Title + ".mp3"}));
        QVERIFY2(HermeticEnv::ReadFile(archive).contains(
                     (m_site.Url(QStringLiteral("/v/") + b.Id) + '\t' + FileOf(music, b)).toUtf8()),
                 HermeticEnv::ReadFile(archive).constData());
        QCOMPARE(m_cli.Run({"unfollow", address}).ExitCode, 0);
    }

    // Ctrl+C during the first list's songs ends the check there: the next
    // list is not read, and the song cut short is not taken for saved.
    void interruptStopsTheCheck()
    {
        TSiteSim::TSong longSong;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds > 120)
                longSong = song;
        }
        QVERIFY(!longSong.Id.isEmpty());
        const QString first = ListAddress(QStringLiteral("slow"));
        const QString second = ListAddress(QStringLiteral("after"));
        SetList(QStringLiteral("slow"), {longSong});
        SetList(QStringLiteral("after"), {m_songs[0]});
        QCOMPARE(m_cli.Run({"follow", first, "--dir", m_env.Root() + "/slow"}).ExitCode, 0);
        QCOMPARE(m_cli.Run({"follow", second, "--dir", m_env.Root() + "/after"}).ExitCode, 0);
        m_site.Get(QStringLiteral("/admin/media?reset=1&rate=200000"));
        QProcess process;
        m_cli.Start(process, {"follow", "--check"});
        QTRY_VERIFY_WITH_TIMEOUT(m_site.Stat(QStringLiteral("bytes")) > 300000, 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        const TCliResult stopped = TCliProgram::Finish(process, 60000);
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        QCOMPARE(stopped.ExitCode, 1);
        QVERIFY2(stopped.Err.contains("interrupted"), qPrintable(stopped.Err));
        const QStringList rows = m_cli.Run({"follow", "--list"}).OutLines();
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(first + '\t') && rows[0].section('\t', 4, 4) != "never",
                 qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith(second + '\t') && rows[1].section('\t', 4, 4) == "never",
                 qPrintable(rows[1]));
        QCOMPARE(QDir(m_env.Root() + "/after").entryList(QDir::Files), QStringList());
        QVERIFY(!HermeticEnv::ReadFile(FollowsFile()).contains("\"saved\""));
        QCOMPARE(m_cli.Run({"unfollow", first}).ExitCode, 0);
        QCOMPARE(m_cli.Run({"unfollow", second}).ExitCode, 0);
    }

    void refusedCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("a local file") << QStringList{"follow", "file:///etc/passwd"} << 2
                                      << "not an http(s) address: file:///etc/passwd";
        QTest::newRow("an option as address")
            << QStringList{"follow", "--", "--exec=x"} << 2 << "not an http(s) address: --exec=x";
        QTest::newRow("no list") << QStringList{"follow", "--dir", "/tmp"} << 2 << "follow URL [--dir DIR]";
        QTest::newRow("list and more") << QStringList{"follow", "--list", "http://127.0.0.1/x"} << 2
                                       << "follow --list takes nothing else";
        QTest::newRow("check with a folder")
            << QStringList{"follow", "--check", "--dir", "/tmp"} << 2 << "follow --check takes the folder";
        QTest::newRow("a bad pattern")
            << QStringList{"follow", "http://127.0.0.1/x", "--name", "{nope}"} << 2 << "--name:";
        QTest::newRow("archive without check")
            << QStringList{"follow", "http://127.0.0.1/x", "--archive", "a.txt"} << 2
            << "--archive goes with follow --check";
        QTest::newRow("a file for a folder")
            << QStringList{"follow", "http://127.0.0.1/x", "--dir", "/etc/passwd"} << 1
            << "not a folder that can be used";
        QTest::newRow("unfollow nothing")
            << QStringList{"unfollow", "http://127.0.0.1/none"} << 1 << "is not followed";
    }
    void refusedCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        const TCliResult r = m_cli.Run(args);
        QCOMPARE(r.ExitCode, code);
        QVERIFY2(r.Err.contains(error), qPrintable(r.Err));
        QVERIFY(!QFile::exists(FollowsFile()) ||
                !HermeticEnv::ReadFile(FollowsFile()).contains("127.0.0.1/x"));
    }

    // A file written by someone else: lists that would save elsewhere than a
    // folder, or fetch what is no web address, are not followed; a file too
    // big to be the program's is not read at all.
    void hostileFile_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("kept");
        QTest::newRow("good") << ListJson("http://127.0.0.1:1/feed", "/tmp/m", 128) << true;
        QTest::newRow("script address") << ListJson("javascript:alert(1)", "/tmp/m", 128) << false;
        QTest::newRow("relative folder") << ListJson("http://127.0.0.1:1/a", "../../etc", 128) << false;
        QTest::newRow("odd bit rate") << ListJson("http://127.0.0.1:1/b", "/tmp/m", 7) << false;
        QTest::newRow("bad pattern") << ListJson("http://127.0.0.1:1/c", "/tmp/m", 64, "{x}") << false;
    }
    void hostileFile()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, kept);
        HermeticEnv::WriteFile(FollowsFile(), "{\"lists\":[" + list + "]}");
        const TCliResult r = m_cli.Run({"follow", "--list"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.OutLines().size(), kept ? 1 : 0);
        QFile::remove(FollowsFile());
    }

    void oversizedFileIsNotRead()
    {
        HermeticEnv::WriteFile(FollowsFile(), QByteArray(9 * 1024 * 1024, ' '));
        const TCliResult r = m_cli.Run({"follow", "--list"});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains("larger than 8 MiB"), qPrintable(r.Err));
        // Nor written over: what is in it is not the program's to replace.
        QCOMPARE(m_cli.Run({"follow", ListAddress("x"), "--dir", m_env.Root() + "/m"}).ExitCode, 1);
        QCOMPARE(QFileInfo(FollowsFile()).size(), qint64(9 * 1024 * 1024));
        QFile::remove(FollowsFile());
    }
};

QTEST_GUILESS_MAIN(TestCliFollow)
#include "tst_CliFollow.moc"
