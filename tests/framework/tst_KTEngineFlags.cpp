// The web engine's switches: the program's joined to a user's own.
#include "HermeticEnv.h"
#include "KTEngineFlags.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

// Checks how the program's switches for the web engine are joined to a user's own, first as plain
// text and then in a running program. The user's text stays in front, and a program switch is
// added only when the user has not set one of that name. The last test starts a copied program and
// compares the switches the web engine logs with both sources.
class TestKTEngineFlags : public QObject
{
    Q_OBJECT
private slots:
    void merge_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArrayList>("ours");
        QTest::addColumn<QByteArray>("merged");
        const QByteArrayList autoplay{"--autoplay-policy=no-user-gesture-required"};
        // Two switches, for rows where the user has set one of them and only the other may be
        // added.
        const QByteArrayList both{"--autoplay-policy=no-user-gesture-required", "--renderer-process-limit=1"};
        QTest::newRow("none set") << QByteArray() << autoplay << autoplay.first();
        // Blank text counts as unset, so the result has no leading spaces.
        QTest::newRow("only spaces") << QByteArray("  ") << autoplay << autoplay.first();
        QTest::newRow("a user's other switch kept")
            << QByteArray("--disable-gpu") << autoplay
            << QByteArray("--disable-gpu --autoplay-policy=no-user-gesture-required");
        QTest::newRow("a user's own value wins")
            << QByteArray("--autoplay-policy=user-gesture-required --disable-gpu") << autoplay
            << QByteArray("--autoplay-policy=user-gesture-required --disable-gpu");
        // One dash names the same switch as two, so the limit stays at 4 and only the autoplay
        // switch is added.
        QTest::newRow("a user's switch with one dash")
            << QByteArray("-renderer-process-limit=4") << both
            << QByteArray("-renderer-process-limit=4 --autoplay-policy=no-user-gesture-required");
        // Names are compared whole, up to the equals sign; autoplay-policy-x is not
        // autoplay-policy.
        QTest::newRow("a switch that only starts alike is another")
            << QByteArray("--autoplay-policy-x=1") << autoplay
            << QByteArray("--autoplay-policy-x=1 --autoplay-policy=no-user-gesture-required");
        // A name without a value also counts as set by the user.
        QTest::newRow("a switch without value")
            << QByteArray("--renderer-process-limit --single-process") << both
            << QByteArray(
                   "--renderer-process-limit --single-process --autoplay-policy=no-user-gesture-required");
        QTest::newRow("already there")
            << QByteArray("--disable-gpu --autoplay-policy=no-user-gesture-required") << autoplay
            << QByteArray("--disable-gpu --autoplay-policy=no-user-gesture-required");
    }
    void merge()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArrayList, ours);
        QFETCH(QByteArray, merged);
        QCOMPARE(MergeEngineFlags(user, ours), merged);
    }

    void programsFlagsAreSwitches()
    {
        const QByteArrayList flags = ProgramEngineFlags();
        QVERIFY(flags.contains("--autoplay-policy=no-user-gesture-required"));
        for (const QByteArray& flag : flags) {
            // Switches are joined with spaces, so one holding a space would fall apart into two.
            QVERIFY2(flag.startsWith("--") && !flag.contains(' '), flag.constData());
            // Each stands whatever the user set beside it.
            QCOMPARE(MergeEngineFlags("--disable-gpu", {flag}), "--disable-gpu " + flag);
        }
    }

    // The real program, started with a user's own switches: the engine reports
    // that it runs with the user's and the program's.
    void programKeepsTheUsersAndItsOwn()
    {
        HermeticEnv env;
        const QString bin = qEnvironmentVariable("TW_BIN_DIR");
        const QString program = env.ProgramDir();
        QVERIFY(QDir().mkpath(program + "/res"));
        QVERIFY(QFile::copy(bin + "/tunewell", program + "/tunewell"));
        for (const char* file : {"const.dat", "res/player.html", "res/welcome.html", "res/loading.html"})
            QVERIFY2(QFile::copy(bin + "/" + file, program + "/" + file), file);

        QProcess tunewell;
        QProcessEnvironment variables = env.Environment();
        // The second value has dashes and an equals sign of its own, which must reach the engine
        // unsplit.
        variables.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --js-flags=--max-old-space-size=64");
        // The list of switches parsed below is debug output of these logging categories.
        variables.insert("QT_LOGGING_RULES", "qt.webenginecontext.debug=true;qt.webenginecontext.info=true");
        variables.insert("TUNEWELL_START_TRACE", "1");
        tunewell.setProcessEnvironment(variables);
        tunewell.setProgram(program + "/tunewell");
        tunewell.start();
        QVERIFY(tunewell.waitForStarted(10000));
        // A failing check returns from the test at once; the guard then still ends the program
        // before its folder goes.
        const auto stop = qScopeGuard([&tunewell] {
            tunewell.kill();
            tunewell.waitForFinished(10000);
        });
        QByteArray err;
        // Each poll appends what has arrived, so the mark is found even when it comes in pieces,
        // and the earlier lines are kept for parsing.
        QTRY_VERIFY_WITH_TIMEOUT((err += tunewell.readAllStandardError()).contains("loaded file:"), 60000);

        // "  *  name value" lines under "Init Parameters:".
        QMap<QByteArray, QByteArray> switches;
        for (const QByteArray& line : err.split('\n')) {
            const QByteArray text = line.trimmed();
            if (!text.startsWith("* "))
                continue;
            const QByteArray rest = text.mid(2).trimmed();
            // The name ends at the first space: "js-flags --max-old-space-size=64" gives js-flags
            // and the rest as value. A switch without value is stored with an empty one.
            const int space = rest.indexOf(' ');
            switches.insert(space < 0 ? rest : rest.left(space),
                            space < 0 ? QByteArray() : rest.mid(space + 1).trimmed());
        }
        QVERIFY2(switches.contains("disable-gpu"), err.constData());
        QCOMPARE(switches.value("js-flags"), QByteArray("--max-old-space-size=64"));
        for (const QByteArray& flag : ProgramEngineFlags()) {
            const int equals = flag.indexOf('=');
            // For --autoplay-policy=..., the equals sign is at 17, so 15 letters from position 2
            // are the name.
            QCOMPARE(switches.value(flag.mid(2, equals - 2)), flag.mid(equals + 1));
        }

        // A second start with -s asks the running one to stop, so the program ends by itself and
        // not through the guard's kill.
        QProcess close;
        close.setProcessEnvironment(env.Environment());
        close.start(program + "/tunewell", {"-s"});
        QVERIFY(close.waitForFinished(30000));
        QVERIFY(tunewell.waitForFinished(30000));
        QCOMPARE(tunewell.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_MAIN(TestKTEngineFlags)
#include "tst_KTEngineFlags.moc"
