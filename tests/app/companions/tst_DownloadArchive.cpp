// The download archive file: ids and paths read back as written, lines of
// other tools kept, a damaged or unreadable file reported and never
// replaced, and the replacement made through the program's own temporary.
#include "DownloadArchive.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTTempNames.h"

#include <QtTest>

class TestDownloadArchive : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\n");
        InitSettings(QString(), m_env->ProgramDir());
        m_file = m_env->Root() + QStringLiteral("/archives/archive.txt");
    }
    void cleanup()
    {
        FreeSettings();
        m_env.reset();
    }

    void roundTrip()
    {
        TDownloadArchive archive(m_file);
        QVERIFY(archive.Load()); // no file yet: empty, not damaged
        QCOMPARE(archive.Count(), 0);
        QVERIFY2(archive.Add("abc-DEF_123", "/music/A b, \"c\".mp3"), qPrintable(archive.Error()));
        QVERIFY(archive.Add("Zz9", QString::fromUtf8("/music/Zoë\nx.mp3")));
        // A second save of an id replaces its path, keeping one line for it.
        QVERIFY(archive.Add("abc-DEF_123", "/music/(1)A.mp3"));

        TDownloadArchive again(m_file);
        QVERIFY2(again.Load(), qPrintable(again.Error()));
        QCOMPARE(again.Count(), 2);
        QCOMPARE(again.SavedPath("abc-DEF_123"), QStringLiteral("/music/(1)A.mp3"));
        QCOMPARE(again.SavedPath("Zz9"), QString::fromUtf8("/music/Zoë x.mp3"));
        QVERIFY(!again.Contains("abc-def_123")); // ids are exact
        QCOMPARE(HermeticEnv::ReadFile(m_file),
                 QByteArray("abc-DEF_123\t/music/(1)A.mp3\nZz9\t/music/Zo\xc3\xab x.mp3\n"));
        // Only the archive is left in its folder: the temporary was renamed over it.
        QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"archive.txt"});
    }

    // A list of bare ids, comments and blank lines, as a user or another tool
    // writes it, is read and kept line for line when an id is added.
    void foreignLinesKept()
    {
        const QByteArray text = "# my ids\r\nAAA\r\n\r\nBBB\t\n";
        HermeticEnv::WriteFile(m_file, text);
        TDownloadArchive archive(m_file);
        QVERIFY2(archive.Load(), qPrintable(archive.Error()));
        QVERIFY(archive.Contains("AAA"));
        QVERIFY(archive.Contains("BBB"));
        QCOMPARE(archive.SavedPath("AAA"), QString());
        QVERIFY(archive.Add("CCC", "/m/c.mp3"));
        QCOMPARE(HermeticEnv::ReadFile(m_file), text + "CCC\t/m/c.mp3\n");
    }

    // Another program's additions since this one read the file are not lost.
    void addRereadsTheFile()
    {
        TDownloadArchive mine(m_file);
        QVERIFY(mine.Load());
        TDownloadArchive other(m_file);
        QVERIFY(other.Add("Other1", "/o.mp3"));
        QVERIFY(mine.Add("Mine1", "/m.mp3"));
        TDownloadArchive check(m_file);
        QVERIFY(check.Load());
        QVERIFY(check.Contains("Other1"));
        QVERIFY(check.Contains("Mine1"));
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("id with a blank") << QByteArray("good1\nnot an id\n") << "line 2";
        QTest::newRow("id too long") << QByteArray(65, 'a') << "line 1";
        QTest::newRow("query characters") << QByteArray("x&fault=stall\t/p.mp3\n") << "line 1";
        QTest::newRow("binary") << QByteArray("abc\0def\n", 8) << "not a text file";
        QTest::newRow("not UTF-8") << QByteArray("abc\xff\xfe\n") << "not a text file";
    }
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        HermeticEnv::WriteFile(m_file, bytes);
        TDownloadArchive archive(m_file);
        QVERIFY(!archive.Load());
        QVERIFY2(archive.Error().contains(why), qPrintable(archive.Error()));
        QVERIFY(archive.Error().contains(m_file));
        QCOMPARE(archive.Count(), 0);
        // Adding never writes over what could not be read.
        QVERIFY(!archive.Add("good2", "/g.mp3"));
        QCOMPARE(HermeticEnv::ReadFile(m_file), bytes);
    }

    // A folder where the file should be, or a folder that cannot be made.
    void unreadableOrUnwritable()
    {
        QVERIFY(QDir().mkpath(m_file));
        TDownloadArchive folder(m_file);
        QVERIFY(!folder.Load());
        QVERIFY2(folder.Error().contains("cannot be read"), qPrintable(folder.Error()));
        QVERIFY(!folder.Add("id1", "/x.mp3"));
        QVERIFY(QFileInfo(m_file).isDir());

        const QString blocker = m_env->Root() + QStringLiteral("/plainfile");
        HermeticEnv::WriteFile(blocker, "x");
        TDownloadArchive below(blocker + QStringLiteral("/archive.txt"));
        QVERIFY(below.Load()); // nothing there yet
        QVERIFY(!below.Add("id1", "/x.mp3"));
        QVERIFY(!below.Error().isEmpty());
        QCOMPARE(HermeticEnv::ReadFile(blocker), QByteArray("x"));
    }

    // The options' file, or archive.txt in the user data folder when none is set.
    void configuredFile()
    {
        QCOMPARE(TDownloadArchive::ConfiguredFileName(), GetSettings()->UserDataPath() + "archive.txt");
        GetSettings()->SetSettingstring("Settings.ArchiveFile", m_file);
        QCOMPARE(TDownloadArchive::ConfiguredFileName(), m_file);
    }

private:
    std::unique_ptr<HermeticEnv> m_env;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestDownloadArchive)
#include "tst_DownloadArchive.moc"
