// The download archive file: ids and paths read back as written, lines of
// other tools kept, a damaged or unreadable file reported and never
// replaced, the replacement made through the program's own temporary, no
// line lost when many processes add at once, and a linked archive kept a link.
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
        // Only the archive (and the lock its writers share) is left in its
        // folder: the temporary was renamed over it.
        QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"archive.txt", "archive.txt.lock"}));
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

    // A song taken by its address has no id of the site's: its address is
    // its key, read back from the file; what is neither is refused unwritten.
    void addressKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("http address") << "http://127.0.0.1:47800/v/YP-J5xjmE3f" << true;
        QTest::newRow("https with query and fragment") << "https://example.org/watch?v=a&t=1#x" << true;
        QTest::newRow("longest address") << "http://h/" + QString(2048 - 9, 'a') << true;
        QTest::newRow("address too long") << "http://h/" + QString(2048 - 8, 'a') << false;
        QTest::newRow("address with a blank") << "http://h/a b" << false;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
    }
    void addressKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        TDownloadArchive archive(m_file);
        QVERIFY(archive.Add("Site1", "/m/s.mp3"));
        QCOMPARE(archive.Add(key, "/m/a.mp3"), kept);
        TDownloadArchive again(m_file);
        QVERIFY2(again.Load(), qPrintable(again.Error()));
        QCOMPARE(again.Contains(key), kept);
        QCOMPARE(again.SavedPath(key), kept ? QStringLiteral("/m/a.mp3") : QString());
        QCOMPARE(HermeticEnv::ReadFile(m_file),
                 "Site1\t/m/s.mp3\n" + (kept ? (key + "\t/m/a.mp3\n").toUtf8() : QByteArray()));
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

    // An archive read once and refreshed before each use sees whatever another
    // run or tool did to the file since, as a fresh read of it does.
    void refreshSeesOtherWriters_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("damage"); // what the error names; empty: none
        QTest::newRow("lines appended")
            << "append" << QStringList{"New1", "New2", "Old1", "Old199"} << QStringList{} << QString();
        QTest::newRow("a last line without its end")
            << "append-open" << QStringList{"New3", "Old1"} << QStringList{} << QString();
        QTest::newRow("an id's line again, later")
            << "append-again" << QStringList{"Old7"} << QStringList{} << QString();
        QTest::newRow("replaced by another run")
            << "other-run" << QStringList{"Other1", "Old1"} << QStringList{} << QString();
        QTest::newRow("rewritten in place, same size")
            << "in-place" << QStringList{"Odd0", "Old2"} << QStringList{"Old0"} << QString();
        QTest::newRow("edited and grown")
            << "edit-grow" << QStringList{"Odd0", "New9"} << QStringList{"Old0"} << QString();
        QTest::newRow("emptied") << "empty" << QStringList{} << QStringList{"Old1"} << QString();
        QTest::newRow("removed") << "remove" << QStringList{} << QStringList{"Old1"} << QString();
        QTest::newRow("a damaged line appended")
            << "append-damaged" << QStringList{} << QStringList{} << "line 201";
    }
    void refreshSeesOtherWriters()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, damage);
        // Two hundred lines, more than the stretch an append is checked by.
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("Old%1\t/music/Old song %1.mp3\n").arg(i).toUtf8();
        HermeticEnv::WriteFile(m_file, text);
        // Written well before it is read, as an archive of earlier runs is.
        {
            QFile file(m_file);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        }
        TDownloadArchive archive(m_file);
        QVERIFY(archive.Refresh());
        QCOMPARE(archive.Count(), 200);
        QVERIFY(archive.Refresh()); // unchanged

        QFile file(m_file);
        if (change.startsWith("append")) {
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray lines = change == "append"         ? QByteArray("New1\t/n 1.mp3\nNew2\n")
                                     : change == "append-open"  ? QByteArray("New3\t/n 3.mp3")
                                     : change == "append-again" ? QByteArray("Old7\t/newer.mp3\n")
                                                                : QByteArray("not an id\n");
            QCOMPARE(file.write(lines), lines.size());
            file.close();
        } else if (change == "other-run") {
            TDownloadArchive other(m_file);
            QVERIFY(other.Add("Other1", "/o.mp3"));
        } else if (change == "in-place" || change == "edit-grow") {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("Odd0"), qint64(4)); // the first line's id, same length
            if (change == "edit-grow") {
                QVERIFY(file.seek(file.size()));
                file.write("New9\n");
            }
            file.close();
        } else if (change == "empty") {
            QVERIFY(file.resize(0));
        } else if (change == "remove") {
            QVERIFY(file.remove());
        }

        TDownloadArchive fresh(m_file);
        const bool freshOk = fresh.Load();
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(archive.Refresh(), damage.isEmpty());
            QCOMPARE(freshOk, damage.isEmpty());
            if (!damage.isEmpty()) {
                QVERIFY2(archive.Error().contains(damage), qPrintable(archive.Error()));
                QCOMPARE(archive.Error(), fresh.Error());
                QCOMPARE(archive.Count(), 0);
                continue;
            }
            QCOMPARE(archive.Count(), fresh.Count());
            for (const QString& id : present) {
                QVERIFY2(archive.Contains(id), qPrintable(id));
                QCOMPARE(archive.SavedPath(id), fresh.SavedPath(id));
            }
            for (const QString& id : absent)
                QVERIFY2(!archive.Contains(id), qPrintable(id));
        }
        if (change == "append-again")
            QCOMPARE(archive.SavedPath("Old7"), QStringLiteral("/newer.mp3"));
        // What it adds next keeps every line the other writer left.
        if (damage.isEmpty()) {
            QVERIFY(archive.Add("Mine1", "/m.mp3"));
            TDownloadArchive check(m_file);
            QVERIFY(check.Load());
            QCOMPARE(check.Count(), fresh.Count() + 1);
            for (const QString& id : present)
                QVERIFY2(check.Contains(id), qPrintable(id));
        } else {
            QVERIFY(!archive.Add("Mine1", "/m.mp3"));
        }
    }

    // Twenty processes add five songs each at the same moment.
    void processesAddingAtOnceLoseNoLine()
    {
        constexpr int kWriters = 20;
        constexpr int kEach = 5;
        HermeticEnv::WriteFile(m_file, "# kept by hand\nHand1\n");
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            auto writer = std::make_unique<QProcess>();
            writer->setProcessChannelMode(QProcess::ForwardedChannels);
            writer->start(QCoreApplication::applicationFilePath(),
                          {"--archive-writer", m_file, QString("W%1").arg(w), QString::number(kEach)});
            writers.push_back(std::move(writer));
        }
        for (auto& writer : writers) {
            QVERIFY(writer->waitForFinished(120000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
        TDownloadArchive archive(m_file);
        QVERIFY2(archive.Load(), qPrintable(archive.Error()));
        QCOMPARE(archive.Count(), kWriters * kEach + 1);
        for (int w = 0; w < kWriters; ++w)
            for (int i = 0; i < kEach; ++i)
                QCOMPARE(archive.SavedPath(QString("W%1-%2").arg(w).arg(i)),
                         QString("/m/W%1 %2.mp3").arg(w).arg(i));
        QVERIFY(HermeticEnv::ReadFile(m_file).startsWith("# kept by hand\nHand1\n"));
    }

    // The archive kept elsewhere and linked in stays a link; its target gets the lines.
    void linkedArchiveStaysALink()
    {
        const QString real = m_env->Root() + QStringLiteral("/synced/ids.txt");
        HermeticEnv::WriteFile(real, "Old1\t/o.mp3\n");
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral("../synced/ids.txt"), m_file));
        TDownloadArchive archive(m_file);
        QVERIFY2(archive.Add("New1", "/n.mp3"), qPrintable(archive.Error()));
        QVERIFY(QFileInfo(m_file).isSymLink());
        QCOMPARE(HermeticEnv::ReadFile(real), QByteArray("Old1\t/o.mp3\nNew1\t/n.mp3\n"));
        QVERIFY(archive.Add("Old1", "/again.mp3"));
        QCOMPARE(HermeticEnv::ReadFile(real), QByteArray("Old1\t/again.mp3\nNew1\t/n.mp3\n"));
        QVERIFY(QFileInfo(m_file).isSymLink());
        // Nothing of the program's is left beside the link.
        QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"archive.txt"});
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

namespace {

// Another run recording its songs, one Add each, as the tool does.
int RunArchiveWriter(const QStringList& args)
{
    if (args.size() != 5)
        return 2;
    TDownloadArchive archive(args.at(2));
    for (int i = 0; i < args.at(4).toInt(); ++i) {
        if (!archive.Add(QString("%1-%2").arg(args.at(3)).arg(i),
                         QString("/m/%1 %2.mp3").arg(args.at(3)).arg(i))) {
            qWarning("%s", qPrintable(archive.Error()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--archive-writer"))
        return RunArchiveWriter(app.arguments());
    TestDownloadArchive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DownloadArchive.moc"
