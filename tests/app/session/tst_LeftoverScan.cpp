// The start's search for a killed earlier run's leftovers, on a thread of its
// own: what it removes and leaves, its report, and an exit while it runs.
#include "HermeticEnv.h"
#include "LeftoverScan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A process id that no longer runs: one that just ended.
qint64 EndedPid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

void Plant(const QString& path, const QByteArray& bytes, const QDateTime& written)
{
    HermeticEnv::WriteFile(path, bytes);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
}

} // namespace

class TestLeftoverScan : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_places.TempFolder = m_env->Root() + "/temp";
        m_places.UserDataFolder = m_env->Root() + "/data";
        m_places.TargetFolders = {m_env->Root() + "/music", m_env->Root() + "/more music"};
        for (const QString& folder :
             QStringList{m_places.TempFolder, m_places.UserDataFolder} + m_places.TargetFolders)
            QVERIFY(QDir().mkpath(folder));
        m_start = QDateTime::currentDateTime();
    }
    void cleanup() { m_env.reset(); }

    void removesOnlyLeftovers_data()
    {
        QTest::addColumn<QString>("where");  // temp, data, music, more
        QTest::addColumn<QString>("name");   // %1: an ended process, %2: this one
        QTest::addColumn<int>("ageSeconds"); // written this long before the start; <0 after it
        QTest::addColumn<bool>("removed");
        QTest::newRow("media of an ended run") << "temp"
                                               << "Song.mp3.tw%1-0000abcd.mtd" << 3600 << true;
        QTest::newRow("task list replacement") << "data"
                                               << "downloadlist.sav.tw%1-0000abce.tmp" << 60 << true;
        QTest::newRow("converter output") << "music"
                                          << "Song.mp3.tw%1-0000abcf.part" << 60 << true;
        QTest::newRow("tag rebuild, second folder") << "more"
                                                    << "Song.mp3.tw%1-0000abd0~" << 60 << true;
        QTest::newRow("a user's file") << "music"
                                       << "holiday.part" << 3600 << false;
        QTest::newRow("a user's song") << "music"
                                       << "Song.mp3" << 3600 << false;
        QTest::newRow("this run's own") << "temp"
                                        << "Song.mp3.tw%2-0000abd1.mtd" << 3600 << false;
        QTest::newRow("written after the start") << "music"
                                                 << "Late.mp3.tw%1-0000abd2.part" << -60 << false;
        QTest::newRow("media kept to continue") << "temp"
                                                << "Kept.mp3.tw%1-0000abd3.mtd" << 3600 << false;
        QTest::newRow("a kept file of its own naming") << "temp"
                                                       << "Song.twk-0123456789abcdef.mtd" << 3600 << false;
        QTest::newRow("converter output outside targets") << "temp"
                                                          << "Song.mp3.tw%1-0000abd4.part" << 60 << false;
    }
    void removesOnlyLeftovers()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        const QHash<QString, QString> folders{{"temp", m_places.TempFolder},
                                              {"data", m_places.UserDataFolder},
                                              {"music", m_places.TargetFolders.at(0)},
                                              {"more", m_places.TargetFolders.at(1)}};
        const QString path = folders.value(where) + "/" +
                             QString(name)
                                 .replace("%1", QString::number(EndedPid()))
                                 .replace("%2", QString::number(QCoreApplication::applicationPid()));
        Plant(path, "bytes", m_start.addSecs(-ageSeconds));
        // A file beside it that always stays, so the count tells this row's file.
        Plant(folders.value(where) + "/notes.txt", "mine", m_start.addSecs(-3600));
        // A loaded task continues the kept one: its file stays.
        const QSet<QString> keep =
            name.startsWith("Kept") ? QSet<QString>{QFileInfo(path).absoluteFilePath()} : QSet<QString>{};
        TLeftoverScan scan;
        QSignalSpy finished(&scan, &TLeftoverScan::Finished);
        QVERIFY(scan.Start(m_places, m_start, keep));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), removed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path), !removed);
        if (!removed)
            QCOMPARE(HermeticEnv::ReadFile(path), QByteArray("bytes"));
        QCOMPARE(HermeticEnv::ReadFile(folders.value(where) + "/notes.txt"), QByteArray("mine"));
        QVERIFY(!scan.IsRunning());
    }

    // The window closes while a large folder is being searched: the scan ends
    // without its report, no file is left half-handled, and the user's stay.
    void exitWhileItRuns_data()
    {
        QTest::addColumn<bool>("destroy"); // the owner goes, or it is stopped (the session's exit)
        QTest::newRow("owner destroyed") << true;
        QTest::newRow("stopped") << false;
    }
    void exitWhileItRuns()
    {
        QFETCH(bool, destroy);
        const qint64 ended = EndedPid();
        const QString music = m_places.TargetFolders.at(0);
        constexpr int kFiles = 6000;
        for (int i = 0; i < kFiles; ++i) {
            const QString tag = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
            HermeticEnv::WriteFile(
                music + QStringLiteral("/Song %1.mp3.tw%2-%3.part").arg(i).arg(ended).arg(tag), "x");
        }
        Plant(music + "/mine.mp3", "song", m_start.addSecs(-3600));
        m_start = QDateTime::currentDateTime().addSecs(1);

        int reports = 0;
        QObject listener;
        auto scan = std::make_unique<TLeftoverScan>();
        connect(scan.get(), &TLeftoverScan::Finished, &listener, [&reports] { ++reports; });
        QVERIFY(scan->Start(m_places, m_start));
        if (destroy) {
            scan.reset();
        } else {
            scan->Stop();
            QVERIFY(!scan->IsRunning());
        }
        // Whatever was posted before the end is not delivered.
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(reports, 0);
        QCOMPARE(HermeticEnv::ReadFile(music + "/mine.mp3"), QByteArray("song"));
        const QStringList left = QDir(music).entryList({"*.part"}, QDir::Files);

        if (!destroy) {
            // Started again it finishes the job and says how many it took.
            QSignalSpy finished(scan.get(), &TLeftoverScan::Finished);
            QVERIFY(scan->Start(m_places, m_start));
            QVERIFY(finished.wait(60000));
            QCOMPARE(finished.first().first().toInt(), left.size());
            QVERIFY(QDir(music).entryList({"*.part"}, QDir::Files).isEmpty());
        }
    }

private:
    std::unique_ptr<HermeticEnv> m_env;
    TLeftoverPlaces m_places;
    QDateTime m_start;
};

QTEST_MAIN(TestLeftoverScan)
#include "tst_LeftoverScan.moc"
