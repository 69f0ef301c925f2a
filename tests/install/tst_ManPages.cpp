// The manual pages render without a warning and say what --help says: every
// switch, command and option the programs print is in the page, and every one
// the page names is one the program knows.
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// ExitCode stays -1 when the program did not start, ran out of time or crashed, so a comparison
// with 0 or 2 fails in those cases too.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// An empty env leaves the process with the environment of the test. A program that cannot be
// started also ends in the "did not finish" branch, because waitForFinished returns false for it.
TRun Run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, args);
    TRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.Err = QStringLiteral("did not finish");
        return run;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// TW_BIN_DIR has to be set by whoever starts the test, and TW_SOURCE_DIR likewise for ManPage.
QString Program(const QString& name)
{
    return qEnvironmentVariable("TW_BIN_DIR") + QLatin1Char('/') + name;
}

QString ManPage(const QString& name)
{
    return qEnvironmentVariable("TW_SOURCE_DIR") + QLatin1String("/dist/man/") + name;
}

// The page as man shows it, in plain ASCII; warnings of the formatter fail.
QString Rendered(const QString& page)
{
    // The patterns below look for the ASCII hyphen and for fixed indentation, so locale and width
    // are pinned and do not follow the caller's terminal. A pager chosen by the user is dropped
    // for the same reason.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.remove(QStringLiteral("MANPAGER"));
    env.remove(QStringLiteral("PAGER"));
    const TRun run =
        Run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page}, env);
    // The formatter can warn on stderr while man still exits with 0, so any error output counts as
    // a failure. Callers see a failure as an empty string and check for that.
    if (run.ExitCode != 0 || !run.Err.isEmpty() || run.Out.isEmpty()) {
        qWarning("man -l %s: exit %d, %s", qPrintable(page), run.ExitCode, qPrintable(run.Err));
        return {};
    }
    return run.Out;
}

// The text of one section (from its heading to the next), or the whole page.
QString Section(const QString& rendered, const QString& heading)
{
    if (heading.isEmpty())
        return rendered;
    const QStringList lines = rendered.split(QLatin1Char('\n'));
    QStringList kept;
    bool inside = false;
    for (const QString& line : lines) {
        // In a rendered page headings start in the first column and body text is indented. Any
        // unindented line therefore ends the section before it, and the whole line must equal the
        // heading: "DOWNLOAD OPTIONS" does not open "OPTIONS".
        const bool isHeading = !line.isEmpty() && !line.at(0).isSpace();
        if (isHeading)
            inside = line.trimmed() == heading;
        else if (inside)
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

// "-x" and "--name" tokens that stand alone (not the middle of "tunewell-cli").
QSet<QString> Options(const QString& text, bool longOnly)
{
    // A token may not follow a word character, a slash or a hyphen. So "tunewell-cli" does not
    // yield "-cli", and "--name" is not found a second time as "-name".
    static const QRegularExpression any(QStringLiteral("(?<![\\w/-])(--?[a-z][a-z-]*)"));
    QSet<QString> found;
    for (auto it = any.globalMatch(text); it.hasNext();) {
        const QString token = it.next().captured(1);
        if (!longOnly || token.startsWith(QLatin1String("--")))
            found.insert(token);
    }
    return found;
}

// Sorted, so that the same difference always gives the same message.
QString Listed(QSet<QString> set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private slots:
    // The sections are those that must be present and hold text; a page may have more.
    void pagesRender_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("tunewell") << "tunewell.1"
                                  << QStringList{"NAME",  "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                                 "FILES", "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"};
        QTest::newRow("tunewell-cli")
            << "tunewell-cli.1"
            << QStringList{"NAME",        "SYNOPSIS", "DESCRIPTION", "COMMANDS", "DOWNLOAD OPTIONS",
                           "EXIT STATUS", "FILES",    "ENVIRONMENT", "EXAMPLES", "SEE ALSO"};
    }
    // A section that is missing and one with only blank lines both come back as nothing after
    // trimming, so either one fails.
    void pagesRender()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, sections);
        const QString text = Rendered(ManPage(page));
        QVERIFY2(!text.isEmpty(), qPrintable(page));
        for (const QString& section : std::as_const(sections))
            QVERIFY2(!Section(text, section).trimmed().isEmpty(), qPrintable(page + ": " + section));
    }

    // The options in the page's section and in the program's help are the same set.
    void optionsMatchHelp_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("longOnly");
        QTest::newRow("tunewell switches") << "tunewell"
                                           << "tunewell.1"
                                           << "OPTIONS" << false;
        QTest::newRow("tunewell-cli options") << "tunewell-cli"
                                              << "tunewell-cli.1" << QString() << true;
    }
    // With longOnly false, one-letter switches are compared as well. An empty section takes in the
    // whole page, so an option named anywhere in tunewell-cli.1, examples included, must also be
    // in the output of --help.
    void optionsMatchHelp()
    {
        QFETCH(QString, program);
        QFETCH(QString, page);
        QFETCH(QString, section);
        QFETCH(bool, longOnly);
        const TRun help = Run(Program(program), {QStringLiteral("--help")});
        QCOMPARE(help.ExitCode, 0);
        const QSet<QString> helped = Options(help.Out, longOnly);
        // A floor on the count, so that a nearly empty help text cannot pass for a real one.
        QVERIFY2(helped.size() > 2, qPrintable(help.Out));
        const QString text = Section(Rendered(ManPage(page)), section);
        // Empty here means that the page failed to render or that it has no such section.
        QVERIFY(!text.isEmpty());
        const QSet<QString> documented = Options(text, longOnly);
        QVERIFY2(documented == helped,
                 qPrintable(QStringLiteral("only in --help: %1; only in the page: %2")
                                .arg(Listed(helped - documented), Listed(documented - helped))));
    }

    // Every command of the usage has its entry in COMMANDS, and every entry
    // there is a command the tool knows.
    void cliCommandsMatchHelp()
    {
        const TRun help = Run(Program(QStringLiteral("tunewell-cli")), {QStringLiteral("--help")});
        QCOMPARE(help.ExitCode, 0);
        QSet<QString> helped;
        // Takes the word after the program's name on each usage line: "tunewell-cli search" gives
        // "search", while "tunewell-cli --version" gives nothing because a small letter has to
        // follow the space.
        static const QRegularExpression usage(QStringLiteral("tunewell-cli ([a-z]+)"));
        for (auto it = usage.globalMatch(help.Out); it.hasNext();)
            helped.insert(it.next().captured(1));
        QVERIFY2(helped.size() > 3, qPrintable(help.Out));

        QSet<QString> documented;
        // Entries stand at man's usual indentation of seven spaces, and their descriptions deeper,
        // where the eighth character is another space and nothing matches. Running text in
        // COMMANDS that starts a line at seven spaces with a small letter would count as a
        // command, so keep such text out of that section.
        static const QRegularExpression entry(QStringLiteral("^ {7}([a-z]+)\\b"));
        const QString commands =
            Section(Rendered(ManPage(QStringLiteral("tunewell-cli.1"))), QStringLiteral("COMMANDS"));
        for (const QString& line : commands.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = entry.match(line);
            if (m.hasMatch())
                documented.insert(m.captured(1));
        }
        // This covers one direction only; the loop below covers the other by asking the tool
        // itself about each entry.
        QVERIFY2((helped - documented).isEmpty(),
                 qPrintable("not in the page: " + Listed(helped - documented)));
        // A command the tool does not know is refused as such; a known one
        // refuses the made-up option instead, and touches nothing.
        for (const QString& command : std::as_const(documented)) {
            const TRun run = Run(Program(QStringLiteral("tunewell-cli")),
                                 {command, QStringLiteral("--made-up-option"), QStringLiteral("x")});
            // Code 2 is expected for every entry, so it does not tell an unknown command from a
            // refused option. Only the error text does.
            QCOMPARE(run.ExitCode, 2);
            QVERIFY2(!run.Err.contains(QLatin1String("unknown command")),
                     qPrintable(command + ": " + run.Err));
        }
    }
};

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_ManPages.moc"
