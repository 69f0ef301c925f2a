// Two windows over one data folder ("App.Multiple"), each a process of its
// own: the task list and the batch record they share keep both windows'
// entries. A second window neither takes nor drops the first one's tasks,
// also when it clears its own; a window killed with its tasks leaves them to
// the next start, with its batches.
#include "BatchPlaylists.h"
#include "CommaText.h"
#include "DownloadListFile.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SongRecord.h"
#include "TempFolder.h"

#include <QtTest>

#include <iostream>
#include <memory>
#include <string>

#include <csignal>
#include <sys/types.h>

namespace {

// Appends count ready tasks named prefix0, prefix1, ... (nothing starts).
void AddTasks(TDownloadSession& session, const QString& prefix, int count)
{
    const QString folder = IncludeBackslash(GetTempFolder());
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QString::number(i);
        TNameValueList song;
        song.SetValue(SongKey::Title, name);
        song.SetValue(SongKey::SavePath, QStringLiteral("/music/") + name + QStringLiteral(".mp3"));
        QVERIFY(session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/media/") + name,
                                        folder + name + QStringLiteral(".mtd"), song));
    }
}

// A batch waiting for the first task's song.
void AddBatch(TBatchPlaylists& batches, TDownloadSession& session, const QString& name)
{
    const QString savePath = session.TaskSong(0).Song.SavePath;
    batches.Add(QStringLiteral("/music/") + name + QStringLiteral(".m3u8"), {{savePath, 3, name, false}});
}

// The other window: a process holding a session over the same data folder,
// told what to do one line at a time on standard input; it answers "ok" with
// its task count once the change is saved.
int RunWindow(const QString& programDir)
{
    InitSettings(QString(), programDir);
    auto session = std::make_unique<TDownloadSession>(TShowMessage{});
    session->LoadTaskList();
    auto batches = std::make_unique<TBatchPlaylists>(*session, TBatchPlaylists::BesideTaskList(*session));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
        if (!session) {
            std::cout << "ok 0" << std::endl;
            continue;
        }
        if (words.value(0) == QLatin1String("add"))
            AddTasks(*session, words.value(1), words.value(2).toInt());
        else if (words.value(0) == QLatin1String("batch"))
            AddBatch(*batches, *session, words.value(1));
        else if (words.value(0) == QLatin1String("clear"))
            session->ClearUnfinished();
        session->SaveTaskList();
        const int count = session->TaskCount();
        // "close": the list is saved and let go of while the process goes on.
        if (words.value(0) == QLatin1String("close")) {
            batches.reset();
            session.reset();
        }
        std::cout << "ok " << count << std::endl;
    }
    return 0;
}

} // namespace

class TestSharedTaskList : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    std::unique_ptr<QProcess> m_window;

    QString ListFile() const { return GetSettings()->UserDataPath() + QStringLiteral("downloadlist.sav"); }

    // The titles of the tasks the file holds, in its order.
    QStringList TitlesInFile() const
    {
        TDownloadListFile file;
        if (!file.Load(ListFile()))
            return {QStringLiteral("unreadable")};
        QStringList titles;
        const int count = file.ReadInteger(QStringLiteral("Global"), QStringLiteral("ItemCount"), 0);
        for (const auto& [number, section] : file.TaskSections(count)) {
            const TNameValueList comment(FromCommaText(TDownloadListFile::Read(section, u"Comment")));
            titles.append(comment.Value(SongKey::Title));
        }
        titles.sort();
        return titles;
    }

    static QStringList Names(const QString& prefix, int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(prefix + QString::number(i));
        return names;
    }

    bool StartWindow()
    {
        m_window = std::make_unique<QProcess>();
        m_window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_window->start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--window"), m_env->ProgramDir()});
        return m_window->waitForStarted(10000);
    }

    // The other window's task count after the command, -1 when it gave no answer.
    int Tell(const QByteArray& command)
    {
        m_window->write(command + '\n');
        while (!m_window->canReadLine()) {
            if (!m_window->waitForReadyRead(30000))
                return -1;
        }
        const QByteArray answer = m_window->readLine().trimmed();
        return answer.startsWith("ok ") ? answer.mid(3).toInt() : -1;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\nDownloadURL=\n");
        InitSettings(QString(), m_env->ProgramDir());
    }
    void cleanup()
    {
        if (m_window) {
            m_window->closeWriteChannel();
            if (!m_window->waitForFinished(10000))
                m_window->kill();
            m_window->waitForFinished(10000);
            m_window.reset();
        }
        FreeSettings();
        m_env.reset();
    }

    // The second window starts while the first downloads: it is not offered
    // the first one's tasks, its Cancel (no restart) and its own clearing
    // leave them, and each window's later writes keep the other's tasks.
    void secondWindowLeavesTheFirstsTasks()
    {
        QVERIFY(StartWindow());
        QCOMPARE(Tell("add a 10"), 10);
        QCOMPARE(TitlesInFile(), Names("a", 10));

        TDownloadSession second({});
        second.LoadTaskList();
        QCOMPARE(second.TaskCount(), 0);
        second.ClearUnfinished(); // the restart question answered No
        QVERIFY(second.SaveTaskList());
        QCOMPARE(TitlesInFile(), Names("a", 10));

        AddTasks(second, QStringLiteral("b"), 2);
        QVERIFY(second.SaveTaskList());
        QCOMPARE(TitlesInFile(), Names("a", 10) + Names("b", 2));

        // The first window's own write keeps the second's tasks.
        QCOMPARE(Tell("add c 1"), 11);
        QCOMPARE(TitlesInFile(), Names("a", 10) + Names("b", 2) + Names("c", 1));
        // Either window's removals reach only its own tasks.
        QCOMPARE(Tell("clear"), 0);
        QCOMPARE(TitlesInFile(), Names("b", 2));
        second.ClearUnfinished();
        QVERIFY(second.SaveTaskList());
        QCOMPARE(TitlesInFile(), QStringList());
    }

    // A program that let go of its list, though it still runs, holds no task:
    // a window starting now is offered them.
    void tasksOfAListLetGoAreOffered()
    {
        QVERIFY(StartWindow());
        QCOMPARE(Tell("add a 3"), 3);
        QCOMPARE(Tell("close"), 3);
        TDownloadSession next({});
        next.LoadTaskList();
        QCOMPARE(next.TaskCount(), 3);
        QCOMPARE(m_window->state(), QProcess::Running);
    }

    // Both windows killed: the next start offers every task of both, and
    // keeps both windows' batches.
    void killedWindowsTasksComeBack()
    {
        QVERIFY(StartWindow());
        QCOMPARE(Tell("add a 10"), 10);
        QCOMPARE(Tell("batch first"), 10);
        {
            auto second = std::make_unique<TDownloadSession>(TShowMessage{});
            second->LoadTaskList();
            TBatchPlaylists batches(*second, TBatchPlaylists::BesideTaskList(*second));
            QCOMPARE(batches.Count(), 0); // the first window's, which runs
            AddTasks(*second, QStringLiteral("b"), 3);
            AddBatch(batches, *second, QStringLiteral("second"));
            QVERIFY(second->SaveTaskList());

            ::kill(pid_t(m_window->processId()), SIGKILL);
            QVERIFY(m_window->waitForFinished(10000));
            m_window.reset();
            // The second window writes again (its autosave) after the first died.
            QVERIFY(second->SaveTaskList());
            QCOMPARE(TitlesInFile(), Names("a", 10) + Names("b", 3));
            // The second is killed too: nothing more is written.
        }
        TDownloadSession next({});
        next.LoadTaskList();
        QCOMPARE(next.TaskCount(), 13);
        TBatchPlaylists batches(next, TBatchPlaylists::BesideTaskList(next));
        QCOMPARE(batches.Count(), 2);
        QCOMPARE(batches.Entries(QStringLiteral("/music/first.m3u8")).value(0).Name, QStringLiteral("first"));
        QCOMPARE(batches.Entries(QStringLiteral("/music/second.m3u8")).value(0).Name,
                 QStringLiteral("second"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--window"))
        return RunWindow(app.arguments().value(2));
    TestSharedTaskList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_SharedTaskList.moc"
