// Start-up and the instance protocol end to end, with real program processes
// started from a private program folder.
#include "HermeticEnv.h"
#include "KTCommandLine.h"
#include "KTInstance.h"
#include "KTUtils.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

namespace {
// Names the server and the lock. WriteConst puts the same value into const.dat, so the test
// process and the started programs meet under one name.
const QString kGuid = QStringLiteral("{0E5B7D1A-TEST-4C0F-9D3E-7A2B6C1D8E90}");
constexpr qint32 kAppId = 4242;
} // namespace

class TestKTMain : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void init();
    void cleanup();
    void secondStartHandsOverDocumentAndExits();
    void switchSStopsAndSwitchRRestarts();
    void multipleLetsBothRun();
    void hungInstanceDoesNotHangSecondStart();
    void longRuntimeFolderStillHandsOver();
    void installSwitchesTouchNothingAndStartsAreCounted();
    void helpPrintsSwitchesAndTouchesNothing_data();
    void helpPrintsSwitchesAndTouchesNothing();
    void otherWritersSurviveTheWindowAndEveryStartCounts();
    void debugMode_data();
    void debugMode();

private:
    void WriteConst(const QByteArray& extra = QByteArray());
    // errors: keep the program's error output for the test instead of passing it on.
    QProcess* Start(const QStringList& args, bool errors = false);
    QString Server() const { return InstanceServerName(kGuid); }
    QByteArray DebugLog() const { return HermeticEnv::ReadFile(m_env->CommonData() + "/twtest/debug.log"); }
    void WaitUntilReady();

    std::unique_ptr<HermeticEnv> m_env;
    // Owns each started process until cleanup(). The vector holds pointers, so what Start()
    // returned stays valid while more are added.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestKTMain::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("document");
    QTest::newRow("dash lower") << QStringList{"-s"} << "s"
                                << "";
    QTest::newRow("slash upper") << QStringList{"/S"} << "s"
                                 << "";
    QTest::newRow("slash lower among others") << QStringList{"x", "/h", "-D"} << "hd"
                                              << "x";
    QTest::newRow("letter without prefix is no switch") << QStringList{"s"} << ""
                                                        << "s";
    QTest::newRow("longer word is no switch") << QStringList{"-sx"} << ""
                                              << "";
    QTest::newRow("absolute path is a document") << QStringList{"/home/u/x.mp3", "-r"} << "r"
                                                 << "/home/u/x.mp3";
    QTest::newRow("switch first hides document") << QStringList{"-d", "song.mp3"} << "d"
                                                 << "";
    QTest::newRow("after -- a dash is the document") << QStringList{"--", "-x"} << ""
                                                     << "-x";
    QTest::newRow("switches before --, an address after")
        << QStringList{"-h", "--", "http://a.example/v"} << "h"
        << "http://a.example/v";
    QTest::newRow("a switch after -- is none") << QStringList{"--", "-s", "-r"} << ""
                                               << "-s";
    QTest::newRow("-- alone") << QStringList{"--"} << ""
                              << "";
}

void TestKTMain::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, switches);
    QFETCH(QString, document);
    const TKTCommandLine line(args);
    for (const QChar letter : QString("iusrdah"))
        QCOMPARE(line.HasSwitch(letter), switches.contains(letter));
    QCOMPARE(line.DocumentArgument(), document);
    QVERIFY(!line.AsksForHelp());
    QVERIFY(!TKTCommandLine(args + QStringList{"--", "--help"}).AsksForHelp());
    QVERIFY(TKTCommandLine(QStringList{"--help", "--"} + args).AsksForHelp());
}

void TestKTMain::init()
{
    m_env = std::make_unique<HermeticEnv>();
    // The program is copied so that it runs beside this test's own const.dat.
    const QString source = qEnvironmentVariable("TW_BIN_DIR") + "/tunewell";
    QVERIFY2(QFile::copy(source, m_env->ProgramDir() + "/tunewell"), qPrintable(source));
    // The player strip's page: without it the start stops at a "File Error!" box.
    QVERIFY(QDir().mkpath(m_env->ProgramDir() + "/res"));
    QVERIFY(QFile::copy(qEnvironmentVariable("TW_BIN_DIR") + "/res/player.html",
                        m_env->ProgramDir() + "/res/player.html"));
    WriteConst();
}

// A test that failed early may leave programs running. They are ended before the environment goes,
// because they work in its folders.
void TestKTMain::cleanup()
{
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    m_processes.clear();
    m_env.reset();
}

// Affects programs started afterwards. Nothing is loaded in this process, and extra must consist
// of whole lines.
void TestKTMain::WriteConst(const QByteArray& extra)
{
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/const.dat",
                           "[setting]\nApp.Name=Tunewell\nApp.Ver=1.0.0.1\nApp.ConfigPath=twtest\nApp.GUID=" +
                               kGuid.toUtf8() + "\nApp.ID=" + QByteArray::number(kAppId) + "\n" + extra);
}

QProcess* TestKTMain::Start(const QStringList& args, bool errors)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The window's web views start the web engine, which refuses its sandbox as root.
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    process->setProcessEnvironment(environment);
    process->setProgram(m_env->ProgramDir() + "/tunewell");
    process->setArguments(args);
    process->setProcessChannelMode(errors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process->start();
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void TestKTMain::WaitUntilReady()
{
    QTRY_VERIFY_WITH_TIMEOUT(FindAppWindow(Server(), kAppId), 20000);
    // The window can exist before it is able to take messages. No answer becomes -1, which differs
    // from 0, so the question is asked again until the instance says it is not busy.
    QTRY_COMPARE_WITH_TIMEOUT(SendInstanceMessage(Server(), KTMessages::IfBusy).value_or(-1), 0, 20000);
}

void TestKTMain::secondStartHandsOverDocumentAndExits()
{
    QProcess* first = Start({"-d"});
    WaitUntilReady();
    QVERIFY(!FindAppWindow(Server(), kAppId + 1)); // another installation's id is not ours

    const QString document = "/home/u/Music/Ünïcode & space.mp3";
    QProcess* second = Start({document});
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QTRY_VERIFY(DebugLog().contains(("KT CmdParam: " + document).toUtf8()));
    const QByteArray log = DebugLog();
    QVERIFY(log.contains(("KT CopyData: " + document).toUtf8()));
    QVERIFY(log.contains("KT BringWindowToFront"));
    QCOMPARE(log.count("Main window created"), 1);

    // A switch-like first argument only wakes the running instance.
    QProcess* third = Start({"-h", "song.mp3"});
    QVERIFY(third->waitForFinished(30000));
    QTRY_COMPARE(DebugLog().count("KT BringWindowToFront"), 2);
    QCOMPARE(DebugLog().count("KT CopyData"), 1);

    // After "--" the next argument is handed over, however it begins.
    for (const QString& after : {QStringLiteral("-x"), QStringLiteral("http://a.example/watch?v=1")}) {
        QProcess* ended = Start({"--", after});
        QVERIFY(ended->waitForFinished(30000));
        QCOMPARE(ended->exitCode(), 0);
        QTRY_VERIFY(DebugLog().contains(("KT CmdParam: " + after).toUtf8()));
    }
}

void TestKTMain::switchSStopsAndSwitchRRestarts()
{
    QProcess* first = Start({"-d"});
    WaitUntilReady();
    // Stops the running instance and then takes its place, so this process stays.
    QProcess* restart = Start({"-r", "-d"});
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    // The first has ended by now, so the answer can only come from the restarted one.
    WaitUntilReady();
    QCOMPARE(restart->state(), QProcess::Running);

    QProcess* stop = Start({"/S"});
    QVERIFY(stop->waitForFinished(20000));
    QVERIFY(restart->waitForFinished(20000));
    QCOMPARE(restart->exitCode(), 0);
    // One line for each window that ran: the first and the restarted one.
    QCOMPARE(DebugLog().count("Event loop ended"), 2);
}

void TestKTMain::multipleLetsBothRun()
{
    WriteConst("App.Multiple=1\n");
    QProcess* first = Start({"-d"});
    WaitUntilReady();
    QProcess* second = Start({"-d", "x.mp3"});
    // Both starts carry -d and write to the same log, so two windows give two lines.
    QTRY_COMPARE_WITH_TIMEOUT(DebugLog().count("Main window created"), 2, 20000);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(second->state(), QProcess::Running);
    QVERIFY(!DebugLog().contains("Another instance is running"));
}

void TestKTMain::hungInstanceDoesNotHangSecondStart()
{
    // This process plays a first instance that holds the lock and never answers.
    QVERIFY(TryCreateInstanceMutex(InstanceLockName(kGuid)));
    QLocalServer silent;
    QVERIFY(silent.listen(Server()));

    QProcess* second = Start({"/home/u/x.mp3", "-d"}, true);
    QVERIFY2(second->waitForFinished(60000), "a start waited for ever on a hung instance");
    // The document was not taken: the start says so and fails.
    QCOMPARE(second->exitCode(), 1);
    const QByteArray errors = second->readAllStandardError();
    QVERIFY2(errors.contains("\"/home/u/x.mp3\" was not handed over"), errors.constData());
    QVERIFY(DebugLog().contains("Another instance is running"));
    QVERIFY(!DebugLog().contains("Main window created"));
    // Looked for twice (to wake it, then to hand over the document), given up both times.
    QCOMPARE(DebugLog().count("No running instance answers"), 2);
}

// A runtime folder too long for a socket address still carries the
// instance's channel, and a second start's address reaches the window.
void TestKTMain::longRuntimeFolderStillHandsOver()
{
    const QString runtime = m_env->Root() + QLatin1Char('/') + QString(100, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY(QFile::encodeName(InstanceChannelPath(InstanceLockName(kGuid), ".sock")).size() > 108);

    QProcess* first = Start({"-d"});
    WaitUntilReady();
    const QString address = "http://a.example/watch?v=long";
    QProcess* second = Start({address}, true);
    QVERIFY(second->waitForFinished(30000));
    QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
    QTRY_VERIFY(DebugLog().contains(("KT CmdParam: " + address).toUtf8()));
    QCOMPARE(first->state(), QProcess::Running);

    // Stopped through the same channel, it takes its socket (outside this test's folder) along.
    QProcess* stop = Start({"-s"});
    QVERIFY(stop->waitForFinished(20000));
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(!QFile::exists(Server()));
}

void TestKTMain::installSwitchesTouchNothingAndStartsAreCounted()
{
    const QString userDir = m_env->CommonData() + "/twtest";
    QProcess* install = Start({"-i"});
    QVERIFY(install->waitForFinished(20000));
    QProcess* uninstall = Start({"/U"});
    QVERIFY(uninstall->waitForFinished(20000));
    // Neither switch may leave a settings folder behind.
    QVERIFY(!QFileInfo::exists(userDir));

    WriteConst("App.Autorun=0\n");
    // The first finds nothing to stop, and the second is refused by App.Autorun=0. Both end by
    // themselves.
    for (const QStringList& args : {QStringList{"-s"}, QStringList{"-a", "-d"}}) {
        QProcess* process = Start(args);
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitCode(), 0);
    }
    // Two starts were counted, -s and -a; with -i and /U it would be four.
    QVERIFY(HermeticEnv::ReadFile(userDir + "/setting.dat").contains("RunTimes=2"));
    QVERIFY(!DebugLog().contains("Main window created")); // autorun start refused
}

void TestKTMain::helpPrintsSwitchesAndTouchesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("running"); // an instance runs already
    QTest::newRow("alone") << QStringList{"--help"} << false;
    QTest::newRow("after a document") << QStringList{"song.mp3", "--help"} << false;
    // Asking for help never stops the running instance.
    QTest::newRow("with the stop switch") << QStringList{"-s", "--help"} << true;
}

void TestKTMain::helpPrintsSwitchesAndTouchesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(bool, running);
    const QString userDir = m_env->CommonData() + "/twtest";
    QProcess* first = nullptr;
    if (running) {
        first = Start({});
        WaitUntilReady();
    }
    // Taken after the first instance is ready, so its own start is already counted and any later
    // difference would come from the help call.
    const QByteArray settingsBefore = HermeticEnv::ReadFile(userDir + "/setting.dat");
    QProcess* help = Start(args);
    QVERIFY(help->waitForFinished(20000));
    QCOMPARE(help->exitCode(), 0);
    const QString out = QString::fromLocal8Bit(help->readAllStandardOutput());
    QVERIFY2(out.startsWith("usage: tunewell "), qPrintable(out));
    for (const char* line : {"\n  -d ", "\n  -h ", "\n  -s ", "\n  -r ", "\n  --help "})
        QVERIFY2(out.contains(QLatin1String(line)), line);
    // No start was counted and no settings folder made.
    QCOMPARE(HermeticEnv::ReadFile(userDir + "/setting.dat"), settingsBefore);
    // The folder is there only if the first instance made it.
    QCOMPARE(QFileInfo::exists(userDir), running);
    if (first) {
        // The instance must not just exist but still answer, although -s stood beside --help.
        QCOMPARE(SendInstanceMessage(Server(), KTMessages::IfBusy).value_or(-1), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QProcess* stop = Start({"-s"});
        QVERIFY(stop->waitForFinished(20000));
        QVERIFY(first->waitForFinished(20000));
    }
}

void TestKTMain::otherWritersSurviveTheWindowAndEveryStartCounts()
{
    // The command-line tool beside the program shares its settings file.
    const QString cli = m_env->ProgramDir() + "/tunewell-cli";
    QVERIFY(QFile::copy(qEnvironmentVariable("TW_BIN_DIR") + "/tunewell-cli", cli));
    const QString settingFile = m_env->CommonData() + "/twtest/setting.dat";

    QProcess* first = Start({"-d"});
    WaitUntilReady();
    QProcess config;
    config.setProcessChannelMode(QProcess::ForwardedChannels);
    // Written by another process while the window is open and holds settings it read earlier.
    config.start(cli, {"config", "set", "MusicSaveTo", "/x"});
    QVERIFY(config.waitForFinished(20000));
    QCOMPARE(config.exitCode(), 0);
    QVERIFY(HermeticEnv::ReadFile(settingFile).contains("MusicSaveTo=/x"));

    // A second start hands its document over, a third stops the window: each counts.
    QProcess* second = Start({"/home/u/handed.mp3"});
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 0);
    QProcess* stop = Start({"-s"});
    QVERIFY(stop->waitForFinished(20000));
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitCode(), 0);

    const QByteArray text = HermeticEnv::ReadFile(settingFile);
    // Checked after the window has ended, so whatever it saved on its way out has not put back the
    // older settings.
    QVERIFY2(text.contains("MusicSaveTo=/x"), text.constData());
    // The window, the handed-over document and the stop make three; the command-line tool does not
    // count as a start.
    QVERIFY2(text.contains("RunTimes=3"), text.constData());
}

void TestKTMain::debugMode_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("switchD");
    QTest::addColumn<bool>("logged");
    QTest::newRow("off by default") << QByteArray() << "" << false;
    QTest::newRow("setting") << QByteArray("Debug.Enabled=1\n") << "" << true;
    // Debug.Disabled beats Debug.Enabled, and the switch in the next row beats both.
    QTest::newRow("disabled wins over setting")
        << QByteArray("Debug.Enabled=1\nDebug.Disabled=1\n") << "" << false;
    QTest::newRow("switch wins over disabled") << QByteArray("Debug.Disabled=1\n") << "/D" << true;
}

void TestKTMain::debugMode()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, switchD);
    QFETCH(bool, logged);
    // A start refused for autorun stops right after deciding the debug mode.
    WriteConst("App.Autorun=0\n" + settings);
    // With App.Autorun=0 this switch makes the program end by itself, so no window has to be
    // stopped.
    QStringList args{"-a"};
    if (!switchD.isEmpty())
        args << switchD;
    QProcess* process = Start(args);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(DebugLog().contains("Enter Debug Mode..."), logged);
}

// The windows belong to the started programs; this process only needs an event loop for processes
// and local sockets.
QTEST_GUILESS_MAIN(TestKTMain)
#include "tst_KTMain.moc"
