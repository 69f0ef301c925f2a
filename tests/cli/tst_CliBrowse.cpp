// tunewell-cli's search, category, settings and path commands, run as real
// processes against a real tunewell-sitesim, with their exit codes.
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QtTest>

namespace {

// Folds case so that a match with a lower-case word ignores how the catalogue spells it: "Love"
// and "LOVE" both become "love". The word compared with the result has to be folded already.
QString Folded(const QString& text)
{
    return text.toCaseFolded();
}

} // namespace

class TestCliBrowse : public QObject
{
    Q_OBJECT

private slots:
    // The site has to run before Prepare, which writes the site's port into const.dat. A failure
    // here makes Qt Test skip the remaining tests, so they can count on a running site and a
    // filled catalogue.
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        m_catalogue = TSiteSim::Catalogue();
        QVERIFY(!m_catalogue.isEmpty());
        QVERIFY(m_cli.Prepare(m_env, m_site));
    }

    // Every entry of the result pages, as the page shows it, with its page links.
    void searchListsTheShownEntries()
    {
        // Kept across both pages, so a song listed twice is caught whether the repeat is on one
        // page or on the next.
        QSet<QString> seen;
        for (int page = 1; page <= 2; ++page) {
            const TCliResult r = m_cli.Run({QStringLiteral("search"), QStringLiteral("love"),
                                            QStringLiteral("--page"), QString::number(page)});
            QCOMPARE(r.ExitCode, 0);
            QVERIFY2(r.Err.isEmpty(), qPrintable(r.Err));
            QStringList lines = r.OutLines();
            // Takes the line of page links off the list, so the loop below meets song entries
            // only. It also pins the number of pages: a third page of matches would change this
            // line and fail here, not leave songs unread.
            QCOMPARE(lines.takeLast(), QStringLiteral("pages: 1 2"));
            QVERIFY(!lines.isEmpty());
            for (const QString& line : std::as_const(lines)) {
                const QStringList f = line.split(QLatin1Char('\t'));
                // The fields are identifier, title, seconds and popularity. A failed QCOMPARE
                // leaves the function, so the indexing below is reached only with four fields
                // present.
                QCOMPARE(f.size(), 4);
                const TSiteSim::TSong* song = Find(f[0]);
                QVERIFY2(song, qPrintable(line));
                QCOMPARE(f[1], song->Title);
                QCOMPARE(f[2], QString::number(song->Seconds));
                bool ok = false;
                // toInt gives 0 for text that is no number, so ok is tested along with the range.
                const int popularity = f[3].toInt(&ok);
                QVERIFY2(ok && popularity >= 10 && popularity <= 100, qPrintable(line));
                QVERIFY2(!seen.contains(f[0]), "an entry shown on two pages");
                seen.insert(f[0]);
            }
        }
        // The expected set is worked out from the catalogue, not from the pages. The space between
        // title and artist keeps the two from forming a match together: "Lo" and "Velvet" give "lo
        // velvet", which does not contain "love".
        QSet<QString> expected;
        for (const TSiteSim::TSong& song : std::as_const(m_catalogue)) {
            if (Folded(song.Title + QLatin1Char(' ') + song.Artist).contains(QLatin1String("love")))
                expected.insert(song.Id);
        }
        // Comparing sets finds missing and surplus songs alike but says nothing of their order.
        QCOMPARE(seen, expected);
    }

    // No text, the hint text, a failing site: refused or failed, nothing printed.
    void searchFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("searchAddress");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("nextStep");
        QTest::newRow("empty") << QString() << QString() << 2 << "Please enter the keyword." << QString();
        QTest::newRow("hint text") << "Title/Artist/Album" << QString() << 2 << "Please enter the keyword."
                                   << QString();
        QTest::newRow("site error") << "love" << m_site.Url(QStringLiteral("/results?fault=status500&q="))
                                    << 1
                                    << "the search failed: " + m_site.Host() + " answered with an error ("
                                    << "tunewell-cli: Try again in a while";
        QTest::newRow("dead site") << "love" << QStringLiteral("http://127.0.0.1:1/results?q=") << 1
                                   << "the search failed: No connection to 127.0.0.1:1 ("
                                   << "tunewell-cli: Check the network connection, then try again.";
    }
    void searchFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, searchAddress);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, nextStep);
        if (!searchAddress.isEmpty()) {
            const QString value = searchAddress == QLatin1String("-") ? QString() : searchAddress;
            // An empty user value would fall through to const.dat; a blank one does not.
            QCOMPARE(m_cli
                         .Run({QStringLiteral("config"), QStringLiteral("set"),
                               QStringLiteral("SearchKeyURL"), value.isEmpty() ? QStringLiteral(" ") : value})
                         .ExitCode,
                     0);
        }
        const TCliResult r = m_cli.Run({QStringLiteral("search"), text});
        if (!searchAddress.isEmpty())
            RestoreSearchAddress();
        QCOMPARE(r.ExitCode, exitCode);
        QVERIFY2(r.Out.isEmpty(), qPrintable(r.Out));
        QVERIFY2(r.Err.startsWith(QLatin1String("tunewell-cli: ")) && r.Err.contains(message),
                 qPrintable(r.Err));
        // A failure says what to do next, on a line of its own.
        QVERIFY2(nextStep.isEmpty() || r.Err.split(QLatin1Char('\n')).value(1).startsWith(nextStep),
                 qPrintable(r.Err));
    }

    void categoriesAndCategorySongs()
    {
        const TCliResult list = m_cli.Run({QStringLiteral("categories")});
        QCOMPARE(list.ExitCode, 0);
        QCOMPARE(list.OutLines(),
                 (QStringList{"0\tPop", "1\tRock", "2\tElectronic", "3\tWorld", "4\tMore & Other"}));

        // Lines of both pages are gathered unfiltered, so the comparison below also shows that
        // this command, unlike search, prints no line of page links on standard output.
        QStringList songs;
        for (const QString& page : {QStringLiteral("1"), QStringLiteral("2")}) {
            const TCliResult r =
                m_cli.Run({QStringLiteral("category"), QStringLiteral("1"), QStringLiteral("--page"), page});
            QCOMPARE(r.ExitCode, 0);
            QVERIFY2(r.Err.isEmpty(), qPrintable(r.Err));
            songs += r.OutLines();
        }
        QStringList expected;
        for (const TSiteSim::TSong& song : std::as_const(m_catalogue)) {
            if (song.Genre == QLatin1String("rock"))
                expected.append(song.Title + QLatin1String(" - ") + song.Artist);
        }
        // Sorting takes the page order out of the comparison. Being lists and not sets, the two
        // still differ when a song is printed twice.
        songs.sort();
        expected.sort();
        QCOMPARE(songs, expected);

        // The categories listed above run from 0 to 4, so 9 is refused as a wrong argument with
        // exit code 2, not answered with an empty page.
        const TCliResult unknown = m_cli.Run({QStringLiteral("category"), QStringLiteral("9")});
        QCOMPARE(unknown.ExitCode, 2);
        QVERIFY(unknown.Out.isEmpty());
        QVERIFY(unknown.Err.contains(QLatin1String("no category 9")));
    }

    // config set writes the user's file; config get reads through every layer.
    void configAndPaths()
    {
        const TCliResult paths = m_cli.Run({QStringLiteral("paths")});
        QCOMPARE(paths.ExitCode, 0);
        const QStringList lines = paths.OutLines();
        // Checked before the lines are taken by position: program, data, settings, shipped.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QLatin1String("program\t") + m_env.ProgramDir());
        // const.dat lies beside the tool here, as in a build's program folder.
        QCOMPARE(lines[3], QLatin1String("shipped\t") + m_env.ProgramDir());
        QVERIFY(lines[1].startsWith(QLatin1String("data\t")));
        const QString settingsFile = lines[2].mid(QStringLiteral("settings\t").size());
        // "data" and its tab are 5 characters, so mid(5) leaves the folder. The file name is
        // joined without a slash because the printed folder ends with one: "/x/" gives
        // "/x/setting.dat".
        QCOMPARE(settingsFile, lines[1].mid(5) + QLatin1String("setting.dat"));
        // Guards the user's own settings: the file the tool writes must lie inside the test's
        // private root.
        QVERIFY(settingsFile.startsWith(m_env.Root()));

        // This test has not set the key, so the answer comes from the shipped layer. It is the
        // name that "categories" lists under 1.
        const TCliResult fromConst =
            m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("c_1_name")});
        QCOMPARE(fromConst.OutLines(), QStringList{QStringLiteral("Rock")});
        QCOMPARE(m_cli
                     .Run({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("MusicSaveTo"),
                           QStringLiteral("/tmp/My Music")})
                     .ExitCode,
                 0);
        QVERIFY(HermeticEnv::ReadFile(settingsFile).contains("MusicSaveTo=/tmp/My Music"));
        // The key was set as "MusicSaveTo" and is read in lower case, which shows that the lookup
        // ignores case.
        const TCliResult back =
            m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("musicsaveto")});
        QCOMPARE(back.OutLines(), QStringList{QStringLiteral("/tmp/My Music")});
        // An unknown key prints an empty line. The raw output is compared so that the line break
        // itself is checked.
        QCOMPARE(
            m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("No.Such.Key")}).Out,
            QStringLiteral("\n"));
        // A value never reaches the terminal as a control sequence or breaks its line.
        QCOMPARE(m_cli
                     .Run({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("Odd"),
                           QStringLiteral("a\u001b]0;x\u0007b\tc")})
                     .ExitCode,
                 0);
        QCOMPARE(m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("Odd")}).Out,
                 QStringLiteral("a ]0;x b c\n"));
    }

    // The limit of simultaneous downloads has one range, the window's; the
    // tool refuses a value outside it and names the range.
    void maxTasksRange_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lowest") << "1" << true;
        QTest::newRow("highest") << "10" << true;
        QTest::newRow("above") << "20" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-3" << false;
        QTest::newRow("not a number") << "many" << false;
    }
    void maxTasksRange()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        // value(2) gives an empty string when there are fewer than three lines, so a failed
        // "paths" run ends at the next check and not in an index out of range. The section keeps
        // everything after the first tab.
        const QString settingsFile =
            m_cli.Run({QStringLiteral("paths")}).OutLines().value(2).section(QLatin1Char('\t'), 1);
        QVERIFY(!settingsFile.isEmpty());
        // Replacing the whole file makes the rows independent of each other. The starting 4 is no
        // row's value, so a refused setting can be told from an applied one.
        HermeticEnv::WriteFile(settingsFile, "[setting]\nSettings.MaxTasks=4\n");
        // Set in lower case and read back below in mixed case, so the new value must replace the
        // existing entry for the test to pass.
        const TCliResult set = m_cli.Run(
            {QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("settings.maxtasks"), value});
        QCOMPARE(set.ExitCode == 0, accepted);
        QCOMPARE(set.Err.contains(QLatin1String("from 1 to 10")), !accepted);
        const QStringList back =
            m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("Settings.MaxTasks")})
                .OutLines();
        // A refused value leaves the old one and is not moved to the nearest limit: after "20" the
        // answer is 4, not 10.
        QCOMPARE(back, QStringList{accepted ? value : QStringLiteral("4")});
    }

    // The tool shares the window's settings file but is not a start of the
    // program: "RunTimes" and the chosen language stay as the window left them.
    void settingsReadWithoutCountingAStart()
    {
        const QString settingsFile =
            m_cli.Run({QStringLiteral("paths")}).OutLines().value(2).section(QLatin1Char('\t'), 1);
        QVERIFY(!settingsFile.isEmpty());
        // Had one of the runs below counted as a start, RunTimes would no longer be 1.
        HermeticEnv::WriteFile(settingsFile, "[setting]\nRunTimes=1\nLanguage=Klingon\n");
        for (const QStringList& args : {QStringList{"config", "get", "RunTimes"}, QStringList{"paths"}}) {
            const TCliResult r = m_cli.Run(args);
            QCOMPARE(r.ExitCode, 0);
        }
        QCOMPARE(m_cli.Run({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("RunTimes")})
                     .OutLines(),
                 QStringList{QStringLiteral("1")});
        // The file is read after the last run, since a command could print the old number and
        // still store a new one. The line break in the searched text keeps "RunTimes=1" from
        // matching "RunTimes=12".
        const QByteArray after = HermeticEnv::ReadFile(settingsFile);
        QVERIFY2(after.contains("RunTimes=1\n") && after.contains("Language=Klingon\n"), after.constData());
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("shows");
        // Text that must be absent; it tells the help of one command from the full list.
        QTest::addColumn<QStringList>("hides");
        const QStringList all{"tunewell-cli search", "tunewell-cli download ID", "tunewell-cli paths"};
        QTest::newRow("--help") << QStringList{"--help"} << all << QStringList{};
        QTest::newRow("-h") << QStringList{"-h"} << all << QStringList{};
        QTest::newRow("help") << QStringList{"help"} << all << QStringList{};
        QTest::newRow("help download")
            << QStringList{"help", "download"} << QStringList{"usage: tunewell-cli download ID", "--bitrate"}
            << QStringList{"tunewell-cli search"};
        QTest::newRow("command --help")
            << QStringList{"search", "--help"} << QStringList{"usage: tunewell-cli search TEXT"}
            << QStringList{"tunewell-cli download"};
        // Help wins over a command that is otherwise complete: exit code 0 and a clean standard
        // error, with no attempt to download "abc".
        QTest::newRow("--help among a command's options")
            << QStringList{"download", "abc", "--title", "x", "--help"}
            << QStringList{"tunewell-cli download"} << QStringList{"tunewell-cli paths"};
        // Only the major number is fixed, so a new minor version does not break the row.
        QTest::newRow("--version") << QStringList{"--version"} << QStringList{"tunewell-cli 1."}
                                   << QStringList{"usage"};
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, shows);
        QFETCH(QStringList, hides);
        const TCliResult r = m_cli.Run(args);
        QCOMPARE(r.ExitCode, 0);
        // Help that was asked for goes to standard output with code 0; usageErrors checks the
        // opposite, usage text on standard error with code 2.
        QVERIFY2(r.Err.isEmpty(), qPrintable(r.Err));
        for (const QString& text : shows)
            QVERIFY2(r.Out.contains(text), qPrintable(text + QLatin1String(" missing from:\n") + r.Out));
        for (const QString& text : hides)
            QVERIFY2(!r.Out.contains(text), qPrintable(text + QLatin1String(" in:\n") + r.Out));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        // Calling the tool without arguments counts as a mistake, unlike asking for help.
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList{"play", "x"};
        QTest::newRow("search without text") << QStringList{"search"};
        QTest::newRow("page not a number") << QStringList{"search", "love", "--page", "two"};
        QTest::newRow("page zero") << QStringList{"search", "love", "--page=0"};
        QTest::newRow("option of another command") << QStringList{"categories", "--page", "1"};
        QTest::newRow("option without value") << QStringList{"category", "1", "--page"};
        QTest::newRow("config verb") << QStringList{"config", "delete", "Key"};
        QTest::newRow("config set without value") << QStringList{"config", "set", "Key"};
        QTest::newRow("help for an unknown command") << QStringList{"help", "play"};
        // After "--" the word "--help" is an ordinary argument, so the call is refused and no help
        // is printed on standard output.
        QTest::newRow("--help after --") << QStringList{"search", "--", "--help", "x"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        const TCliResult r = m_cli.Run(args);
        QCOMPARE(r.ExitCode, 2);
        QVERIFY(r.Out.isEmpty());
        QVERIFY2(r.Err.contains(QLatin1String("usage: tunewell-cli")), qPrintable(r.Err));
    }

private:
    // The pointer leads into m_catalogue itself, as the loop binds references and copies nothing.
    // It stays valid because the list is filled once, in initTestCase. An unknown identifier gives
    // null.
    const TSiteSim::TSong* Find(const QString& id) const
    {
        for (const TSiteSim::TSong& song : m_catalogue) {
            if (song.Id == id)
                return &song;
        }
        return nullptr;
    }
    // Drops the user's line so that the address from const.dat applies again. Other lines pass
    // through split and join unchanged, the final line break too: "A=1\nSearchKeyURL=x\n" becomes
    // "A=1\n". The match is case-sensitive and relies on the key being written as searchFailures
    // spells it.
    void RestoreSearchAddress()
    {
        const QString settings =
            m_cli.Run({QStringLiteral("paths")}).OutLines().value(2).section(QLatin1Char('\t'), 1);
        QStringList kept;
        for (const QString& line :
             QString::fromUtf8(HermeticEnv::ReadFile(settings)).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String("SearchKeyURL=")))
                kept.append(line);
        }
        HermeticEnv::WriteFile(settings, kept.join(QLatin1Char('\n')).toUtf8());
    }

    // Declared first and so destroyed last, after the site and the program that were set up with
    // it.
    HermeticEnv m_env;
    TSiteSim m_site;
    TCliProgram m_cli;
    QList<TSiteSim::TSong> m_catalogue;
};

// Makes a main() with a QCoreApplication, so the test needs no display. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliBrowse)
#include "tst_CliBrowse.moc"
