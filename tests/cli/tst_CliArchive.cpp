// tunewell-cli with a download archive, as real processes against a real
// tunewell-sitesim: saved songs recorded with their paths, an archived song
// skipped with a line saying where it is, "--archived again" saving it once
// more, and a damaged archive that stops the run and stays as it was; a run
// cut short between the MP3's rename and its archive line is finished by the
// next run, not saved again.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "KTTempNames.h"
#include "SiteSim.h"

#include <QtTest>

namespace {

constexpr int kRunTimeout = 240000;

} // namespace

class TestCliArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && m_ids.size() < 2)
                m_ids.append(song.Id);
        }
        QCOMPARE(m_ids.size(), 2);
        m_music = m_env.Root() + "/music";
        m_archive = m_env.Root() + "/lists/archive.txt";
    }

    void skipAndAgain()
    {
        const QString a = m_ids[0];
        const QString b = m_ids[1];
        const QStringList common{"--dir",    m_music, "--title",   "Song",
                                 "--length", "3",     "--archive", m_archive};

        const TCliResult first = m_cli.Run(QStringList{"download", a} + common, kRunTimeout);
        QCOMPARE(first.ExitCode, 0);
        const QString pathA = m_music + "/Song.mp3";
        QCOMPARE(first.OutLines(), QStringList{pathA});
        QCOMPARE(HermeticEnv::ReadFile(m_archive), (a + '\t' + pathA + '\n').toUtf8());

        // The archived song is skipped with a line; the other one is saved and recorded.
        const TCliResult second = m_cli.Run(QStringList{"download", a, b} + common, kRunTimeout);
        QCOMPARE(second.ExitCode, 0);
        const QString pathB = m_music + "/(1)Song.mp3";
        QCOMPARE(second.OutLines(), QStringList({a + ": skipped, already downloaded to " + pathA +
                                                     " (--archived again downloads it)",
                                                 pathB}));
        QCOMPARE(QDir(m_music).entryList(QDir::Files), QStringList({"(1)Song.mp3", "Song.mp3"}));
        QCOMPARE(HermeticEnv::ReadFile(m_archive),
                 (a + '\t' + pathA + '\n' + b + '\t' + pathB + '\n').toUtf8());

        // Asked for, it is saved again and its line names the newest copy.
        const TCliResult again =
            m_cli.Run(QStringList{"download", a} + common + QStringList{"--archived", "again"}, kRunTimeout);
        QCOMPARE(again.ExitCode, 0);
        const QString pathA2 = m_music + "/(2)Song.mp3";
        QCOMPARE(again.OutLines(), QStringList{pathA2});
        QCOMPARE(HermeticEnv::ReadFile(m_archive),
                 (a + '\t' + pathA2 + '\n' + b + '\t' + pathB + '\n').toUtf8());
    }

    // Two runs at once recording into one archive: both lines stay.
    void runsAtOnceKeepEveryLine()
    {
        const QString archive = m_env.Root() + "/lists/together.txt";
        QProcess a;
        QProcess b;
        m_cli.Start(a, {"download", m_ids[0], "--dir", m_env.Root() + "/music-a", "--length", "3",
                        "--archive", archive});
        m_cli.Start(b, {"download", m_ids[1], "--dir", m_env.Root() + "/music-b", "--length", "3",
                        "--archive", archive});
        const TCliResult ra = TCliProgram::Finish(a, kRunTimeout);
        const TCliResult rb = TCliProgram::Finish(b, kRunTimeout);
        QCOMPARE(ra.ExitCode, 0);
        QCOMPARE(rb.ExitCode, 0);
        QCOMPARE(ra.OutLines().size(), 1);
        QCOMPARE(rb.OutLines().size(), 1);
        const QByteArray text = HermeticEnv::ReadFile(archive);
        QVERIFY2(text.contains((m_ids[0] + '\t' + ra.OutLines().first() + '\n').toUtf8()), text.constData());
        QVERIFY2(text.contains((m_ids[1] + '\t' + rb.OutLines().first() + '\n').toUtf8()), text.constData());
        QCOMPARE(text.count('\n'), 2);
    }

    // What a run killed after its MP3 took its name leaves: the MP3, the
    // song's kept download part (until the song is recorded) and perhaps no
    // archive line. The next run counts the song as saved and removes the
    // part; a file at the name that no cut run of the song left is another's,
    // and the song is saved beside it.
    void cutShortAfterTheRename_data()
    {
        QTest::addColumn<bool>("withArchive"); // the next run has --archive
        QTest::addColumn<bool>("recorded");    // the archive line was written
        QTest::addColumn<bool>("keptLeft");    // the kept part is still there
        QTest::newRow("in place, not recorded") << true << false << true;
        QTest::newRow("in place, run without an archive") << false << false << true;
        QTest::newRow("recorded, its part left") << true << true << true;
        QTest::newRow("no part: the file is not the run's") << true << false << false;
    }
    void cutShortAfterTheRename()
    {
        QFETCH(bool, withArchive);
        QFETCH(bool, recorded);
        QFETCH(bool, keptLeft);
        const QString id = m_ids[0];
        const QString music = m_env.Root() + "/music-cut/" + QTest::currentDataTag();
        const QString archive = music + ".txt";
        const QStringList args{"download", id, "--dir", music, "--title", "Song", "--length", "3"};
        const QStringList withArchiveArgs = args + QStringList{"--archive", archive};
        const TCliResult first = m_cli.Run(withArchiveArgs, kRunTimeout);
        QVERIFY2(first.ExitCode == 0, qPrintable(first.Err));
        const QString path = music + "/Song.mp3";
        QCOMPARE(first.OutLines(), QStringList{path});
        const QByteArray line = (id + '\t' + path + '\n').toUtf8();
        QCOMPARE(HermeticEnv::ReadFile(archive), line);
        const QByteArray song = HermeticEnv::ReadFile(path);

        // The cut: the line not yet written, the part not yet removed.
        if (!recorded)
            QVERIFY(QFile::remove(archive));
        const QString temp = TempFolder();
        const QString kept = TempNames::KeptName(temp, "Song.mp3", id + '\n' + path, TempNames::KMedia);
        if (keptLeft) {
            QVERIFY(TempNames::PrepareKept(kept));
            HermeticEnv::WriteFile(kept, "the song's download");
            TempNames::LetGoKept(kept);
        }

        const TCliResult next = m_cli.Run(withArchive ? withArchiveArgs : args, kRunTimeout);
        QVERIFY2(next.ExitCode == 0, qPrintable(next.Err));
        QVERIFY(!QFileInfo::exists(kept));
        QCOMPARE(HermeticEnv::ReadFile(path), song);
        QStringList files = QDir(music).entryList(QDir::Files);
        if (!keptLeft) {
            const QString copy = music + "/(1)Song.mp3";
            QCOMPARE(next.OutLines(), QStringList{copy});
            QCOMPARE(files, QStringList({"(1)Song.mp3", "Song.mp3"}));
            QCOMPARE(HermeticEnv::ReadFile(archive), (id + '\t' + copy + '\n').toUtf8());
            return;
        }
        QCOMPARE(files, QStringList{"Song.mp3"});
        if (recorded)
            QCOMPARE(next.OutLines(), QStringList{id + ": skipped, already downloaded to " + path +
                                                  " (--archived again downloads it)"});
        else
            QCOMPARE(next.OutLines(), QStringList{path});
        if (withArchive)
            QCOMPARE(HermeticEnv::ReadFile(archive), line);
        else
            QVERIFY(!QFileInfo::exists(archive));
    }

    void damagedArchiveStopsTheRun()
    {
        const QString damaged = m_env.Root() + "/damaged.txt";
        const QByteArray text = "good1\tx.mp3\nthis is not an id\n";
        HermeticEnv::WriteFile(damaged, text);
        const QString music = m_env.Root() + "/music-damaged";
        const TCliResult r = m_cli.Run(
            {"download", m_ids[0], "--dir", music, "--length", "3", "--archive", damaged}, kRunTimeout);
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains("archive: " + damaged + ", line 2: not an id"), qPrintable(r.Err));
        QVERIFY(r.OutLines().isEmpty());
        QCOMPARE(HermeticEnv::ReadFile(damaged), text);
        QVERIFY(QDir(music).entryList(QDir::Files).isEmpty());
    }

    void refusedOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << QStringList{"--archive="} << "--archive needs a file";
        QTest::newRow("unknown answer")
            << QStringList{"--archive", "a.txt", "--archived", "yes"} << "--archived is skip or again";
    }
    void refusedOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const TCliResult r = m_cli.Run(QStringList{"download", m_ids[0]} + args);
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.contains(error), qPrintable(r.Err));
    }

private:
    // The tool's folder for downloads in progress.
    QString TempFolder() const
    {
        for (const QString& line : m_cli.Run({"paths"}).OutLines()) {
            if (line.section('\t', 0, 0) == "data")
                return line.section('\t', 1) + "Downloading";
        }
        return {};
    }

    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QStringList m_ids;
    QString m_music;
    QString m_archive;
};

QTEST_GUILESS_MAIN(TestCliArchive)
#include "tst_CliArchive.moc"
