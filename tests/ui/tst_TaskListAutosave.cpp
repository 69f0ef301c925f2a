// The task list file kept in step with the list: a burst of changes is one
// write, nothing is written before the saved list was read back or after
// the exit's own save, a full disk is reported once and the write tried
// again until it succeeds, and a real tunewell killed with SIGKILL leaves a
// list whose unfinished tasks the next start offers again.
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "HermeticEnv.h"
#include "KTEngineCore.h"
#include "KTSettings.h"
#include "MultiDownloader.h"
#include "SiteSim.h"
#include "TaskListAutosave.h"
#include "TaskListRestore.h"
#include "TempFolder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// "State" of every section of a task list file, in order; empty while the
// file is missing or half written.
QList<int> SavedStates(const QString& fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    const int count = ini.value("Global/ItemCount", -1).toInt();
    QList<int> states;
    for (int i = 0; i < count; ++i)
        states.append(ini.value(QString::number(i) + "/State", -1).toInt());
    return states;
}

QStringList SavedUrls(const QString& fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    QStringList urls;
    for (int i = 0; i < ini.value("Global/ItemCount", 0).toInt(); ++i)
        urls.append(ini.value(QString::number(i) + "/URL").toString());
    return urls;
}

// Fills the file system that holds folder until it takes no more; the filler's name.
QString FillDisk(const QString& folder)
{
    const QString filler = folder + "/filler";
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return filler;
    const QByteArray block(4096, 'f');
    while (file.write(block) == block.size()) {
    }
    return filler;
}

// Mounts a small file system of its own at folder, standing for a disk
// that fills up; unmounted when the guard goes.
bool MountSmallDisk(const QString& folder)
{
    return QDir().mkpath(folder) &&
           QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", folder}) == 0;
}

QStringList Urls(const TDownloadSession& session)
{
    QStringList urls;
    for (int i = 0; i < session.TaskCount(); ++i)
        urls.append(session.Task(i)->URL());
    return urls;
}

} // namespace

class TestTaskListAutosave : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + "/const.dat",
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\n");
        InitSettings(QString(), m_env->ProgramDir());
    }
    void cleanup()
    {
        FreeSettings();
        m_env.reset();
    }

    void burstsAreCoalesced()
    {
        TDownloadSession session({});
        for (const char* url : {"http://a.test/1", "http://a.test/2", "http://a.test/3"})
            QVERIFY(session.AppendMediaTask(url, m_env->Root() + "/" + QString(url).right(1) + ".mtd", {}));
        const QString file = session.TaskListFileName();
        HermeticEnv::WriteFile(file, "[Global]\nItemCount=0\n");
        TTaskListAutosave autosave(session, 200);
        QSignalSpy saved(&autosave, &TTaskListAutosave::Saved);

        // Before the saved list is read back, a change must not replace it.
        session.MoveDown(0);
        QVERIFY(!autosave.IsPending());
        QCOMPARE(HermeticEnv::ReadFile(file), QByteArray("[Global]\nItemCount=0\n"));

        autosave.Start();
        for (int i = 0; i < 51; ++i)
            session.MoveDown(i % 2);
        QVERIFY(autosave.IsPending());
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toBool(), true);
        QCOMPARE(SavedUrls(file), Urls(session));

        // The next burst, right after a write, waits for the interval and is one write too.
        for (int i = 0; i < 20; ++i)
            session.MoveUp(2);
        session.RemoveTask(0);
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(SavedUrls(file), Urls(session));
        QCOMPARE(Urls(session).size(), 2);

        // After Stop (the exit saves by itself) a pending change is dropped.
        session.MoveDown(0);
        QVERIFY(autosave.IsPending());
        autosave.Stop();
        QVERIFY(!autosave.IsPending());
        session.MoveDown(0);
        QVERIFY(!autosave.IsPending());
        QCOMPARE(saved.count(), 2);
    }

    // The data folder's disk is full: the failed write is told once, the
    // file keeps the last list it took whole, and the write is tried again
    // until the disk has room, without a further change.
    void fullDiskReportedAndRetried()
    {
        if (::getuid() != 0)
            QSKIP("a small file system of its own needs root to mount");
        FreeSettings();
        const QString data = m_env->CommonData() + "/Tw";
        QVERIFY(MountSmallDisk(data));
        const auto unmount = qScopeGuard([&data] { QProcess::execute("umount", {"-l", data}); });
        InitSettings(QString(), m_env->ProgramDir());
        QCOMPARE(GetSettings()->UserDataPath(), data + "/");

        TDownloadSession session({});
        TTaskListAutosave autosave(session, 0, 50);
        QSignalSpy saved(&autosave, &TTaskListAutosave::Saved);
        QSignalSpy failed(&autosave, &TTaskListAutosave::SaveFailed);
        QSignalSpy recovered(&autosave, &TTaskListAutosave::SaveRecovered);
        autosave.Start();
        const QString file = session.TaskListFileName();
        QVERIFY(session.AppendMediaTask("http://a.test/1", data + "/1.mtd", {}));
        autosave.Changed();
        QTRY_COMPARE(SavedUrls(file), QStringList{"http://a.test/1"});
        QVERIFY(!autosave.HasUnsavedChanges());

        const QString filler = FillDisk(data);
        QVERIFY(session.AppendMediaTask("http://a.test/2", data + "/2.mtd", {}));
        autosave.Changed();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(autosave.IsFailing());
        QVERIFY(autosave.HasUnsavedChanges());
        QCOMPARE(SavedUrls(file), QStringList{"http://a.test/1"}); // the old list, whole
        // Tried again on its own, told only once.
        const qsizetype attempts = saved.count();
        QTRY_VERIFY(saved.count() >= attempts + 2);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(recovered.count(), 0);

        QVERIFY(QFile::remove(filler));
        QTRY_COMPARE(recovered.count(), 1);
        QCOMPARE(SavedUrls(file), QStringList({"http://a.test/1", "http://a.test/2"}));
        QVERIFY(!autosave.HasUnsavedChanges());
        QCOMPARE(failed.count(), 1);
        // Nothing of the failed attempts is left on the disk.
        for (const QString& name : QDir(data).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.contains(".tmp"), qPrintable(name));
        autosave.Stop();
        FreeSettings();
    }

    // The real program resumes a list of two songs, one the site knows and
    // one it does not; the list file shows the first finished and the second
    // failed although the program never exits; killed, its list is offered
    // at the next start as after Exit.
    void killedProgramKeepsItsList()
    {
        TSiteSim site;
        QVERIFY2(site.Start(), qPrintable(site.ErrorString()));
        const QString bin = qEnvironmentVariable("TW_BIN_DIR");
        const QString program = m_env->ProgramDir();
        QVERIFY(QFile::copy(bin + "/tunewell", program + "/tunewell"));
        QVERIFY(TFrontEndFixture::CopyTree(bin + "/res", program + "/res"));
        QVERIFY(site.WriteProgramConstants(program));
        FreeSettings();
        InitSettings(QString(), program);

        const QList<TSiteSim::TSong> catalogue = TSiteSim::Catalogue();
        const TSiteSim::TSong* song = nullptr;
        for (const TSiteSim::TSong& s : catalogue) {
            if (!s.Large && (!song || s.Seconds < song->Seconds))
                song = &s;
        }
        QVERIFY(song);
        const QString music = m_env->Root() + "/music";
        QVERIFY(QDir().mkpath(music));
        QString listFile;
        {
            TDownloadSession session({});
            QVERIFY(session.LoadSearchInfo());
            const QString address = session.CurrentInfo().MDInfo.Value("DownloadURL");
            const QString temp = GetTempFolder();
            for (const QString& id : {song->Id, QStringLiteral("NoSuchSong1")}) {
                TUrlInfo info;
                info.Action = UA_DOWNLOAD;
                info.Id = id;
                info.Title = "Song " + id;
                info.Long = 4; // seconds converted: enough to finish, quick to make
                info.SavePath = music + "/" + id + ".mp3";
                info.TempPath = temp + id + ".mp3.mtd";
                info.ConvertType = ".mp3";
                info.Bitrate = 128;
                QVERIFY(session.AppendVideoTask(address + id, info.TempPath,
                                                TSongRecord::FromUrlInfo(info).ToComment()));
            }
            QVERIFY(session.SaveTaskList());
            listFile = session.TaskListFileName();
        }
        QCOMPARE(SavedStates(listFile), QList<int>({KReady, KReady}));
        // The restart question was once answered OK for good: the program resumes without a box.
        GetSettings()->SetMessageShowAgainFlag(24, false);
        GetSettings()->SetMessageShowAgainResult(24, mrOk);
        FreeSettings();

        QProcess tunewell;
        tunewell.setProgram(program + "/tunewell");
        tunewell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tunewell.start();
        QVERIFY(tunewell.waitForStarted(10000));
        const auto killer = qScopeGuard([&tunewell] {
            tunewell.kill();
            tunewell.waitForFinished(10000);
        });
        QTRY_COMPARE_WITH_TIMEOUT(SavedStates(listFile), QList<int>({KFinished, KFailed}), 120000);
        // The song is finished for good: converted and tagged.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(music + "/" + song->Id + ".mp3"), 120000);
        ::kill(pid_t(tunewell.processId()), SIGKILL);
        QVERIFY(tunewell.waitForFinished(10000));
        QCOMPARE(tunewell.exitStatus(), QProcess::CrashExit);

        // The next start: the same question as after Exit, over the same list.
        InitSettings(QString(), program);
        GetSettings()->ClearShowAgainFlag();
        TAnsweringEngine engine;
        TDownloadSession session({});
        QVERIFY(RestoreTaskList(session));
        QCOMPARE(engine.Asked.size(), 1);
        QCOMPARE(session.TaskCount(), 2);
        QCOMPARE(session.Task(0)->DownloadState(), KFinished);
        QCOMPARE(session.Task(1)->Comment().Value("Id"), QStringLiteral("NoSuchSong1"));
        QVERIFY(session.Task(1)->DownloadState() != KFinished);
        session.Shutdown();
    }

private:
    std::unique_ptr<HermeticEnv> m_env;
};

QTEST_MAIN(TestTaskListAutosave)
#include "tst_TaskListAutosave.moc"
