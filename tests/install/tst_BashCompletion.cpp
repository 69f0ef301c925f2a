// The bash completion of tunewell-cli, run in a real bash with the system's
// bash-completion: it offers each command's options as the tool's own help
// lists them, the values some options take, and the keys "config" knows
// (the shipped const.dat's and the user's own, read through "paths").
#include "CliProgram.h"
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Run by bash -c with the program's path and then the typed words as its arguments. An interactive
// bash fills the COMP_ variables itself, so here they are set by hand, and the last argument is
// the word being completed. For download, --bitrate and an empty word there are four arguments:
// COMP_CWORD is 3, the current word is empty and the previous one is --bitrate. Exit code 3 tells
// a script that could not be sourced from other failures.
const char* const kDriver = R"(
source /usr/share/bash-completion/bash_completion || exit 3
source "$TW_COMPLETION" || exit 3
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_tunewell_cli "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// The lookbehind lets a match start only where no word character or hyphen stands before it, so
// hyphens inside a word do not count. The name ends at the first character that is neither a small
// letter nor a hyphen: "--dir=X" gives "--dir". An option mentioned several times is kept once.
QSet<QString> LongOptions(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*)"));
    QSet<QString> found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

// A QSet has no fixed order, so the words are sorted to make failure messages comparable between
// runs.
QString Listed(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestBashCompletion : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    // Members are destroyed in reverse order: m_cli goes first, then the site, and m_env last.
    TSiteSim m_site;
    TCliProgram m_cli;

    // What the completion offers for the words typed after the program's name.
    QSet<QString> Offered(const QStringList& words)
    {
        // Each call starts a new bash, so nothing one completion leaves in the shell can affect
        // the next.
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The script's path travels in a variable, which spares kDriver any quoting of it.
        env.insert(QStringLiteral("TW_COMPLETION"),
                   qEnvironmentVariable("TW_SOURCE_DIR") + QLatin1String("/dist/completion/tunewell-cli"));
        bash.setProcessEnvironment(env);
        // The first argument after the script becomes $0. The extra "bash" fills that place, so
        // the program's path arrives as $1 and the typed words follow it.
        bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), QString::fromLatin1(kDriver),
                                                       QStringLiteral("bash"), m_cli.Executable()} +
                                               words);
        // After a kill the process is waited for again, so that it has ended before its output and
        // exit code are read.
        if (!bash.waitForFinished(60000)) {
            bash.kill();
            bash.waitForFinished();
        }
        const QString err = QString::fromUtf8(bash.readAllStandardError());
        if (bash.exitCode() != 0 || !err.isEmpty())
            qWarning("bash: exit %d: %s", bash.exitCode(), qPrintable(err));
        // With an empty COMPREPLY the driver's printf still prints one newline. Skipping empty
        // parts turns that into an empty set instead of a set holding an empty word.
        const QStringList lines =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return QSet<QString>(lines.begin(), lines.end());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_cli.Prepare(m_env, m_site));
        // The row "key the user set" in wordsOffered_data relies on this key being stored.
        const TCliResult set = m_cli.Run({QStringLiteral("config"), QStringLiteral("set"),
                                          QStringLiteral("Own.Choice"), QStringLiteral("1")});
        QCOMPARE(set.ExitCode, 0);
    }

    // "COMMAND --" offers exactly the options the tool's help names for it.
    void optionsFollowHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("helpTopics");
        QTest::newRow("download") << "download" << QStringList{"download"};
        // get takes download's options besides its own.
        QTest::newRow("get") << "get" << QStringList{"get", "download"};
        QTest::newRow("search") << "search" << QStringList{"search"};
        QTest::newRow("category") << "category" << QStringList{"category"};
        QTest::newRow("follow") << "follow" << QStringList{"follow"};
    }
    void optionsFollowHelp()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, helpTopics);
        QSet<QString> helped;
        for (const QString& topic : std::as_const(helpTopics)) {
            const TCliResult help = m_cli.Run({QStringLiteral("help"), topic});
            QCOMPARE(help.ExitCode, 0);
            helped += LongOptions(help.Out);
        }
        QVERIFY(!helped.isEmpty());
        QSet<QString> offered = Offered({command, QStringLiteral("--")});
        QVERIFY2(offered.remove(QStringLiteral("--help")), "--help is not offered");
        QVERIFY2(offered == helped, qPrintable(QStringLiteral("only in help: %1; only offered: %2")
                                                   .arg(Listed(helped - offered), Listed(offered - helped))));
    }

    void wordsOffered_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("mustOffer");
        QTest::addColumn<QStringList>("mustNotOffer");
        QTest::newRow("commands") << QStringList{""}
                                  << QStringList{"search", "categories", "category", "download", "get",
                                                 "follow", "unfollow",   "config",   "paths",    "extractor",
                                                 "help",   "--help",     "--version"}
                                  << QStringList{"--title"};
        QTest::newRow("command by its start")
            << QStringList{"cat"} << QStringList{"categories", "category"} << QStringList{"config", "search"};
        QTest::newRow("config verbs")
            << QStringList{"config", ""} << QStringList{"get", "set"} << QStringList{"search"};
        QTest::newRow("key of the shipped const.dat")
            << QStringList{"config", "get", "SearchKey"} << QStringList{"SearchKeyURL"}
            << QStringList{"DownloadURL"};
        QTest::newRow("key only the shipped const.dat has")
            << QStringList{"config", "get", "HotSongs."} << QStringList{"HotSongs.List"} << QStringList{};
        QTest::newRow("key only the demo profile beside it has")
            << QStringList{"config", "get", "Pattern.e"} << QStringList{"Pattern.entry"}
            << QStringList{"Pattern.id"};
        QTest::newRow("values of a checked key")
            << QStringList{"config", "set", "SearchProvider", ""} << QStringList{"extractor", "site"}
            << QStringList{"get", "songs"};
        QTest::newRow("browsers for cookies")
            << QStringList{"config", "set", "Extractor.CookiesFromBrowser", "ch"}
            << QStringList{"chromium", "chrome"} << QStringList{"firefox"};
        QTest::newRow("the hot songs list")
            << QStringList{"category", ""} << QStringList{"hot"} << QStringList{"--title"};
        QTest::newRow("key the user set")
            << QStringList{"config", "get", "Own."} << QStringList{"Own.Choice"} << QStringList{};
        QTest::newRow("option key not yet set")
            << QStringList{"config", "set", "Settings.Max"} << QStringList{"Settings.MaxTasks"}
            << QStringList{"Settings.CoverArt"};
        QTest::newRow("no key after the value") << QStringList{"config", "set", "MusicBitrate", ""}
                                                << QStringList{} << QStringList{"MusicSaveTo", "get"};
        QTest::newRow("bit rates") << QStringList{"download", "--bitrate", ""}
                                   << QStringList{"64", "128", "192", "320", "best"}
                                   << QStringList{"--title"};
        QTest::newRow("archived answers")
            << QStringList{"get", "--archived", ""} << QStringList{"skip", "again"} << QStringList{"--pick"};
        QTest::newRow("search ways") << QStringList{"search", "--via", ""} << QStringList{"site", "extractor"}
                                     << QStringList{"--page"};
        QTest::newRow("options by their start")
            << QStringList{"download", "--a"} << QStringList{"--artist", "--album", "--archive", "--archived"}
            << QStringList{"--title", "--dir", "--pick"};
        QTest::newRow("an album's tracks")
            << QStringList{"download", "--sp"} << QStringList{"--split-chapters"} << QStringList{"--title"};
        QTest::newRow("a list's track numbers")
            << QStringList{"get", "--tr"} << QStringList{"--track-numbers"}
            << QStringList{"--title", "--all"};
        QTest::newRow("an operand is not an option")
            << QStringList{"download", ""} << QStringList{} << QStringList{"--title", "--no-cover"};
        QTest::newRow("extractor verbs")
            << QStringList{"extractor", ""} << QStringList{"status", "update", "runtime"}
            << QStringList{"--help", "get"};
        QTest::newRow("help topics") << QStringList{"help", ""} << QStringList{"search", "download", "config"}
                                     << QStringList{"--title"};
    }
    void wordsOffered()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, mustOffer);
        QFETCH(QStringList, mustNotOffer);
        const QSet<QString> offered = Offered(words);
        for (const QString& word : std::as_const(mustOffer))
            QVERIFY2(offered.contains(word), qPrintable(word + " not in: " + Listed(offered)));
        for (const QString& word : std::as_const(mustNotOffer))
            QVERIFY2(!offered.contains(word), qPrintable(word + " offered: " + Listed(offered)));
    }

    // A folder option completes folders of the file system.
    void dirOffersFolders()
    {
        // The typed word is an absolute path ending in "so", which fits two folders and one plain
        // file. The file is there to show that it is left out. The comparison is exact, so the
        // folders must come without a trailing slash.
        const QString base = m_env.Root() + QLatin1String("/picks");
        QVERIFY(QDir().mkpath(base + QLatin1String("/songs-a")));
        QVERIFY(QDir().mkpath(base + QLatin1String("/songs-b")));
        HermeticEnv::WriteFile(base + QLatin1String("/songs-file"), "x");
        const QSet<QString> offered =
            Offered({QStringLiteral("download"), QStringLiteral("--dir"), base + "/so"});
        QCOMPARE(offered, (QSet<QString>{base + "/songs-a", base + "/songs-b"}));
    }
};

QTEST_GUILESS_MAIN(TestBashCompletion)
#include "tst_BashCompletion.moc"
