// The Debian package as a user gets it: made by CPack from this build,
// checked by lintian, unpacked with dpkg -x into a throwaway root, its files
// where the install rules put them, its menu entry and AppStream data
// validated, and its programs run from there with nothing of the build tree
// around: the tool uses the real site through the extractor (the stand-in
// here) and, with the demo site's profile laid over it, searches the demo
// site; the window starts under the test's X display and downloads a song.
#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

namespace {

// In milliseconds, three minutes, for the whole way from the song's address to the finished MP3.
constexpr int kSongTimeout = 180000;

// ExitCode keeps -1 when the program did not start, timed out or crashed. Err then says which of
// the first two it was.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
    // For failure messages, since the tools differ in which stream they report a problem on.
    QString Both() const { return Out + Err; }
};

// The environment of an installed program: the hermetic folders, the display,
// and nothing that leads to the build or source tree.
QProcessEnvironment InstalledEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropping the library and plugin paths makes the program find its libraries as a user's
    // system would. Dropping QT_QPA_PLATFORM lets the window open on the display even when the
    // test itself was started with another platform.
    for (const char* name : {"TW_BIN_DIR", "TW_SOURCE_DIR", "TW_BUILD_DIR", "LD_LIBRARY_PATH",
                             "QT_PLUGIN_PATH", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Unlike a plain wait for the end, this first waits for the start, so a tool that is not installed
// is reported with its name and the system's error and not as a timeout. The default limit of five
// minutes has to cover the slow steps such as cpack and lintian.
TRun Run(const QString& program, const QStringList& args, const QString& workDir = QString(),
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    TRun run;
    if (!process.waitForStarted(10000)) {
        run.Err = program + QLatin1String(": ") + process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.Err = program + QLatin1String(" did not finish");
        return run;
    }
    // The exit code counts only after a normal exit; a crash stays -1.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Reads the source tree's const.dat, not the packaged one, so the package is measured against what
// it was built from. A line "App.Ver=1.2" gives "1.2"; without such a line the result is empty,
// which initTestCase refuses.
QString AppVersion()
{
    const QString text = QString::fromUtf8(
        HermeticEnv::ReadFile(qEnvironmentVariable("TW_SOURCE_DIR") + QLatin1String("/data/const.dat")));
    static const QRegularExpression ver(QStringLiteral("^App\\.Ver=(\\S+)"),
                                        QRegularExpression::MultilineOption);
    return ver.match(text).captured(1);
}

// Lines of "name<TAB>value" printed by the tool's "paths".
QString PathsRow(const QString& out, const QString& name)
{
    // The name must equal the whole first field. The value is everything after the first tab, so
    // further tabs would stay in it. The first row of that name wins, and a missing one gives an
    // empty string.
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char('\t'), 0, 0) == name)
            return line.section(QLatin1Char('\t'), 1);
    }
    return {};
}

// One entry of ffprobe's report on the file's first audio stream.
QString ProbeEntry(const QString& file, const QString& entry)
{
    // The output format drops the section wrappers and the key names, leaving only the bare value
    // on stdout. A failed probe gives an empty string, which lets callers retry while the file is
    // still being worked on.
    const TRun probe = Run(QStringLiteral("ffprobe"),
                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                            QStringLiteral("a:0"), QStringLiteral("-show_entries"), entry,
                            QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), file});
    return probe.ExitCode == 0 ? probe.Out.trimmed() : QString();
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    // Full path of the built package; the checks of its fields and the lintian run read this file,
    // not the unpacked root.
    QString m_deb;
    QString m_root; // the package unpacked
    // App.Ver of the source tree. The package's name and Version field, the tool's --version and
    // the AppStream release are all held against it.
    QString m_version;

    QString Installed(const QString& path) const { return m_root + QLatin1Char('/') + path; }
    QString WorkDir() const { return m_env.Root() + QLatin1String("/cwd"); }
    // The demo site's profile laid over the installed constants, moved to the
    // test's site, as the DemoSite install component would lay it.
    void UseDemoProfile() const
    {
        HermeticEnv::WriteFile(Installed(QStringLiteral("usr/share/tunewell/oem.const.dat")),
                               m_site.Rebase(TSiteSim::DemoProfile()).toUtf8());
    }

private slots:
    // A failed check here makes Qt Test skip the other tests, so they may rely on m_version, m_deb
    // and m_root being set.
    void initTestCase()
    {
        m_version = AppVersion();
        QVERIFY2(!m_version.isEmpty(), "no App.Ver in data/const.dat");
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(QDir().mkpath(WorkDir()));
        const QString out = m_env.Root() + QLatin1String("/package");
        // TW_BUILD_DIR must name a build that has been configured and compiled, since CPack
        // installs from it. The -B option keeps the package out of that build tree.
        const TRun cpack = Run(QStringLiteral("cpack"),
                               {QStringLiteral("--config"),
                                qEnvironmentVariable("TW_BUILD_DIR") + QLatin1String("/CPackConfig.cmake"),
                                QStringLiteral("-B"), out});
        QVERIFY2(cpack.ExitCode == 0, qPrintable(cpack.Both()));
        // Exactly one package is expected; a split into several would leave open which one the
        // tests should unpack.
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = out + QLatin1Char('/') + debs.first();
        m_root = m_env.Root() + QLatin1String("/root");
        // This only extracts the files. Nothing is registered with the system, no maintainer
        // script runs and no dependency is installed, so the programs use the libraries already on
        // the machine.
        const TRun unpack = Run(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.ExitCode == 0, qPrintable(unpack.Both()));
    }

    void packageNameAndFields()
    {
        const TRun arch = Run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(arch.ExitCode, 0);
        QCOMPARE(QFileInfo(m_deb).fileName(),
                 QStringLiteral("tunewell_%1_%2.deb").arg(m_version, arch.Out.trimmed()));
        const auto field = [this](const QString& name) {
            return Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).Out.trimmed();
        };
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("tunewell"));
        QCOMPARE(field(QStringLiteral("Version")), m_version);
        QCOMPARE(field(QStringLiteral("Section")), QStringLiteral("sound"));
        QVERIFY2(QRegularExpression(QStringLiteral("^[^<>]+ <[^@<>\\s]+@[^@<>\\s]+>$"))
                     .match(field(QStringLiteral("Maintainer")))
                     .hasMatch(),
                 qPrintable(field(QStringLiteral("Maintainer"))));
        QVERIFY(field(QStringLiteral("Recommends"))
                    .split(QStringLiteral(", "))
                    .contains(QStringLiteral("yt-dlp")));
        // Found by shlibdeps from what the programs link, not written by hand.
        const QString depends = field(QStringLiteral("Depends"));
        // The extractor's release is checked by gpgv and runs on python3.
        for (const char* library : {"libqt6widgets6", "libqt6webenginewidgets6", "libcurl4", "libavcodec",
                                    "libpcre2-8-0", "libc6", "gpgv", "python3"})
            QVERIFY2(depends.contains(QLatin1String(library)),
                     qPrintable(QLatin1String(library) + " in " + depends));
    }

    // Warnings are allowed. Errors are looked for twice, through the exit code that --fail-on sets
    // and through the lines starting with "E: ".
    void lintianFindsNoErrors()
    {
        const TRun lintian =
            Run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb});
        QVERIFY2(lintian.ExitCode == 0, qPrintable(lintian.Both()));
        QVERIFY2(!lintian.Out.contains(
                     QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
                 qPrintable(lintian.Out));
    }

    void filesWhereTheRulesSay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "usr/bin/tunewell" << true;
        QTest::newRow("command-line tool") << "usr/bin/tunewell-cli" << true;
        QTest::newRow("constant settings") << "usr/share/tunewell/const.dat" << false;
        QTest::newRow("player page") << "usr/share/tunewell/res/player.html" << false;
        QTest::newRow("language") << "usr/share/tunewell/lang/Deutsch.lan" << false;
        QTest::newRow("skin") << "usr/share/tunewell/skins/Midnight.nsf.skn" << false;
        QTest::newRow("menu entry") << "usr/share/applications/io.github.tunewell.Tunewell.desktop" << false;
        QTest::newRow("AppStream") << "usr/share/metainfo/io.github.tunewell.Tunewell.metainfo.xml" << false;
        for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(QLatin1String(size))))
                << QStringLiteral("usr/share/icons/hicolor/%1/apps/io.github.tunewell.Tunewell.png")
                       .arg(QLatin1String(size))
                << false;
        QTest::newRow("scalable icon")
            << "usr/share/icons/hicolor/scalable/apps/io.github.tunewell.Tunewell.svg" << false;
        QTest::newRow("manual") << "usr/share/man/man1/tunewell.1.gz" << false;
        QTest::newRow("manual of the tool") << "usr/share/man/man1/tunewell-cli.1.gz" << false;
        QTest::newRow("completion") << "usr/share/bash-completion/completions/tunewell-cli" << false;
        QTest::newRow("copyright") << "usr/share/doc/tunewell/copyright" << false;
        QTest::newRow("changelog") << "usr/share/doc/tunewell/changelog.gz" << false;
        QTest::newRow("user manual") << "usr/share/doc/tunewell/manual.md.gz" << false;
    }
    void filesWhereTheRulesSay()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(Installed(path));
        QVERIFY2(info.isFile(), qPrintable(path));
        QVERIFY(info.size() > 0);
        QCOMPARE(info.isExecutable(), executable);
    }

    // Every file of data/ ships, unchanged; bin/ holds the two programs and
    // nothing else (no demo site, no data beside them).
    void shippedDataAndNothingElseInBin()
    {
        const QString source = qEnvironmentVariable("TW_SOURCE_DIR") + QLatin1String("/data");
        int files = 0;
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Cuts the source folder and the slash after it, so "lang/Deutsch.lan" is left, and
            // the same relative path is then looked up in the installed folder.
            const QString relative = file.mid(source.size() + 1);
            QVERIFY2(HermeticEnv::ReadFile(Installed(QLatin1String("usr/share/tunewell/") + relative)) ==
                         HermeticEnv::ReadFile(file),
                     qPrintable(relative));
            ++files;
        }
        // With a wrong TW_SOURCE_DIR the loop would run zero times and prove nothing.
        QVERIFY(files > 0);
        // entryList sorts by name unless told otherwise, so the two names can be compared as a
        // list in this order.
        QCOMPARE(
            QDir(Installed(QStringLiteral("usr/bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("tunewell"), QStringLiteral("tunewell-cli")}));
        // No search path into the build tree is left in the programs.
        for (const char* program : {"usr/bin/tunewell", "usr/bin/tunewell-cli"}) {
            // Such a path would stand in the program's dynamic section under one of two tags. Both
            // are searched for, as neither name contains the other.
            const TRun dynamic =
                Run(QStringLiteral("readelf"), {QStringLiteral("-d"), Installed(QLatin1String(program))});
            QCOMPARE(dynamic.ExitCode, 0);
            QVERIFY2(!dynamic.Out.contains(QLatin1String("RPATH")) &&
                         !dynamic.Out.contains(QLatin1String("RUNPATH")),
                     qPrintable(dynamic.Out));
        }
    }

    void menuEntryAndAppStreamValidate()
    {
        const QString desktop =
            Installed(QStringLiteral("usr/share/applications/io.github.tunewell.Tunewell.desktop"));
        const TRun entry = Run(QStringLiteral("desktop-file-validate"), {desktop});
        // The word "error" is looked for besides the exit code; warnings and hints do not fail the
        // test.
        QVERIFY2(entry.ExitCode == 0 && !entry.Both().contains(QLatin1String("error")),
                 qPrintable(entry.Both()));
        const QString metainfo =
            Installed(QStringLiteral("usr/share/metainfo/io.github.tunewell.Tunewell.metainfo.xml"));
        // With --no-net the validator does not try to reach the addresses named in the file, so
        // the result does not depend on a connection.
        const TRun appstream = Run(QStringLiteral("appstreamcli"),
                                   {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        QVERIFY2(appstream.ExitCode == 0, qPrintable(appstream.Both()));

        // The entry starts the installed program and names an installed icon;
        // the AppStream data launches this entry and knows this release.
        const QString text = QString::fromUtf8(HermeticEnv::ReadFile(desktop));
        // Only the first word after "Exec=" is taken, so arguments behind the program's name are
        // ignored. It is joined to usr/bin/ and therefore has to be a bare name, not a path.
        const QString exec =
            QRegularExpression(QStringLiteral("^Exec=(\\S+)"), QRegularExpression::MultilineOption)
                .match(text)
                .captured(1);
        QVERIFY2(QFileInfo(Installed(QLatin1String("usr/bin/") + exec)).isExecutable(), qPrintable(exec));
        // An icon is named without folder or extension, and the icon theme supplies both. The
        // 48x48 file stands for the whole set here, as filesWhereTheRulesSay looks at each size.
        const QString icon =
            QRegularExpression(QStringLiteral("^Icon=(\\S+)"), QRegularExpression::MultilineOption)
                .match(text)
                .captured(1);
        QVERIFY(QFileInfo::exists(
            Installed(QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(icon))));
        const QString xml = QString::fromUtf8(HermeticEnv::ReadFile(metainfo));
        // A desktop id is the file name of the menu entry, so renaming that file means changing
        // the AppStream data as well.
        QVERIFY2(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">%1</launchable>")
                                  .arg(QFileInfo(desktop).fileName())),
                 qPrintable(xml));
        // The closing quote after the version matters: without it, version 1.2 would also be found
        // in a release 1.20.
        QVERIFY2(xml.contains(QStringLiteral("<release version=\"%1\"").arg(m_version)),
                 qPrintable("no release " + m_version));
    }

    void installedManualsRender_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("tunewell") << "usr/share/man/man1/tunewell.1.gz"
                                  << "tunewell";
        QTest::newRow("tunewell-cli") << "usr/share/man/man1/tunewell-cli.1.gz"
                                      << "tunewell-cli";
    }
    // This reads the compressed pages from the unpacked package, where the manual page test reads
    // their sources.
    void installedManualsRender()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Under the C locale the dash in the NAME line is a plain hyphen, which the pattern below
        // expects.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        const TRun man =
            Run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), Installed(page)},
                QString(), env);
        QCOMPARE(man.ExitCode, 0);
        QVERIFY2(man.Err.isEmpty(), qPrintable(man.Err));
        // The NAME line, however the formatter spaces it.
        const QRegularExpression nameLine(
            QStringLiteral("^NAME\\n\\s+%1\\s+-\\s+\\S").arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption);
        // After the name the pattern wants white space, a hyphen and more white space, so the page
        // of tunewell-cli cannot pass for that of tunewell. The message shows only the first 400
        // characters, where the NAME section stands.
        QVERIFY2(nameLine.match(man.Out).hasMatch(), qPrintable(man.Out.left(400)));
    }

    // The user manual is the source's, whole, and every picture it shows lies
    // beside it as the source holds it, so its links work where it is installed.
    void userManualWithItsPictures()
    {
        const QString source = qEnvironmentVariable("TW_SOURCE_DIR") + QLatin1String("/docs");
        const QString doc = Installed(QStringLiteral("usr/share/doc/tunewell"));
        const TRun unzip =
            Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), doc + QLatin1String("/manual.md.gz")});
        QCOMPARE(unzip.ExitCode, 0);
        const QString manual = QString::fromUtf8(HermeticEnv::ReadFile(source + QLatin1String("/manual.md")));
        QVERIFY(!manual.isEmpty());
        QVERIFY2(unzip.Out == manual, "the installed manual differs from docs/manual.md");

        static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
        QStringList shown;
        for (auto it = picture.globalMatch(manual); it.hasNext();)
            shown.append(it.next().captured(1));
        QVERIFY(shown.size() >= 5);
        for (const QString& name : std::as_const(shown)) {
            QVERIFY2(!name.contains(QLatin1Char('/')),
                     qPrintable(name + QLatin1String(" is not beside the manual")));
            const QByteArray installed = HermeticEnv::ReadFile(doc + QLatin1Char('/') + name);
            QVERIFY2(!installed.isEmpty() &&
                         installed == HermeticEnv::ReadFile(source + QLatin1Char('/') + name),
                     qPrintable(name));
        }
    }

    // Nothing the package installs names a loopback address, and the demo
    // site's profile is not among its files: the program is for the real site.
    void nothingShippedNamesLoopback()
    {
        int files = 0;
        QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QVERIFY2(it.fileName() != QLatin1String("oem.const.dat"), qPrintable(file));
            // The manual's examples run a build against the demo site on this
            // machine; it is read by people, never by the program.
            if (file == Installed(QStringLiteral("usr/share/doc/tunewell/manual.md.gz")))
                continue;
            QByteArray bytes = HermeticEnv::ReadFile(file);
            if (file.endsWith(QLatin1String(".gz"))) {
                const TRun unzip = Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
                QCOMPARE(unzip.ExitCode, 0);
                bytes = unzip.Out.toUtf8();
            }
            QVERIFY2(!bytes.isEmpty() || QFileInfo(file).size() == 0, qPrintable(file));
            QVERIFY2(!bytes.contains("127.0.0.1"), qPrintable(file + QLatin1String(" names 127.0.0.1")));
            ++files;
        }
        QVERIFY(files > 20);
    }

    // Installed, the tool searches the real site through the extractor, songs
    // first. With the stand-in extractor (the real site's answers, pointing at
    // the test's site) as "Extractor.Command": a search, a category and the
    // hot songs as the extractor reads them, and a song saved end to end.
    void installedDefaultsToTheRealSite()
    {
        const QString cli = Installed(QStringLiteral("usr/bin/tunewell-cli"));
        QProcessEnvironment env = InstalledEnvironment();
        const auto get = [&](const QString& key) {
            return Run(cli, {QStringLiteral("config"), QStringLiteral("get"), key}, WorkDir(), env)
                .Out.trimmed();
        };
        const auto set = [&](const QString& key, const QString& value) {
            return Run(cli, {QStringLiteral("config"), QStringLiteral("set"), key, value}, WorkDir(), env)
                .ExitCode;
        };
        QCOMPARE(get(QStringLiteral("SearchProvider")), QStringLiteral("extractor"));
        QCOMPARE(get(QStringLiteral("Site.SearchKind")), QStringLiteral("songs"));
        QCOMPARE(get(QStringLiteral("SearchKeyURL")), QString());

        const QString standIn =
            qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/support/standin-extractor.py");
        const QString log = m_env.Root() + QStringLiteral("/standin.log");
        env.insert(QStringLiteral("TW_STANDIN_SITE"), m_site.Url());
        env.insert(QStringLiteral("TW_STANDIN_LOG"), log);
        QCOMPARE(set(QStringLiteral("Extractor.Command"), standIn), 0);
        const auto reset = qScopeGuard([&] {
            for (const char* key : {"Extractor.Command", "c_1_url", "HotSongs.List"})
                set(QString::fromLatin1(key), QString());
        });

        QHash<QString, TSiteSim::TSong> songs;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            songs.insert(song.Id, song);
        // Rows as "search" prints them: the entries' watch addresses, the songs of the catalogue.
        const auto idsOf = [&](const TRun& run) {
            QStringList ids;
            for (const QString& line : run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (line.startsWith(QLatin1String("pages: ")))
                    continue;
                const QString address = line.section(QLatin1Char('\t'), 0, 0);
                const QString id = QUrlQuery(QUrl(address).query()).queryItemValue(QStringLiteral("v"));
                if (!address.startsWith(QLatin1String("https://")) || !songs.contains(id))
                    return QStringList{QStringLiteral("unknown row: ") + line};
                ids.append(id);
            }
            return ids;
        };

        const TRun search = Run(cli, {QStringLiteral("search"), QStringLiteral("love")}, WorkDir(), env);
        QVERIFY2(search.ExitCode == 0, qPrintable(search.Both()));
        const QStringList found = idsOf(search);
        // The catalogue's songs of that word, in its order, the first twenty.
        QStringList expected;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            const QString words = song.Title + QLatin1Char(' ') + song.Artist;
            if (words.contains(QLatin1String("love"), Qt::CaseInsensitive))
                expected.append(song.Id);
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(found, expected.mid(0, 20));
        const QString calls = QString::fromUtf8(HermeticEnv::ReadFile(log));
        QVERIFY2(calls.contains(QLatin1String("\"https://music.youtube.com/search?q=love#songs\"")),
                 qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("\"--playlist-items\", \"1:20\"")), qPrintable(calls));

        // A category and the hot songs are lists the extractor reads (moved
        // here, as an update answer may, to lists the stand-in knows).
        QCOMPARE(set(QStringLiteral("c_1_url"), QStringLiteral("https://www.youtube.com/playlist?list=rock")),
                 0);
        QCOMPARE(
            set(QStringLiteral("HotSongs.List"), QStringLiteral("https://www.youtube.com/playlist?list=pop")),
            0);
        for (const auto& [which, genre] : {std::pair{QStringLiteral("1"), QStringLiteral("rock")},
                                           std::pair{QStringLiteral("hot"), QStringLiteral("pop")}}) {
            const TRun list = Run(cli, {QStringLiteral("category"), which}, WorkDir(), env);
            QVERIFY2(list.ExitCode == 0, qPrintable(list.Both()));
            const QStringList ids = idsOf(list);
            QVERIFY2(!ids.isEmpty(), qPrintable(list.Both()));
            for (const QString& id : ids)
                QVERIFY2(songs[id].Genre == genre, qPrintable(which + QLatin1Char(' ') + id));
        }

        // A song of the search saved: resolved by the extractor, its media
        // fetched as the real site serves them, converted and tagged.
        const QString music = m_env.Root() + QStringLiteral("/real-site-music");
        const TRun saved = Run(cli,
                               {QStringLiteral("get"), QStringLiteral("love"), QStringLiteral("--pick"),
                                QStringLiteral("1"), QStringLiteral("--dir"), music},
                               WorkDir(), env);
        QVERIFY2(saved.ExitCode == 0, qPrintable(saved.Both()));
        const QString mp3 = saved.Out.trimmed();
        QVERIFY2(mp3.endsWith(QLatin1String(".mp3")) && QFileInfo::exists(mp3), qPrintable(saved.Both()));
        QCOMPARE(ProbeEntry(mp3, QStringLiteral("stream=codec_name")), QStringLiteral("mp3"));
        QCOMPARE(ProbeEntry(mp3, QStringLiteral("format_tags=title")), songs[found.first()].Title);
    }

    // The installed tool finds the installed data and searches the demo site.
    void installedToolRuns()
    {
        const QString cli = Installed(QStringLiteral("usr/bin/tunewell-cli"));
        const QProcessEnvironment env = InstalledEnvironment();
        const TRun version = Run(cli, {QStringLiteral("--version")}, WorkDir(), env);
        QCOMPARE(version.ExitCode, 0);
        QCOMPARE(version.Out.trimmed(), QStringLiteral("tunewell-cli ") + m_version);

        const TRun paths = Run(cli, {QStringLiteral("paths")}, WorkDir(), env);
        QCOMPARE(paths.ExitCode, 0);
        QCOMPARE(PathsRow(paths.Out, QStringLiteral("shipped")),
                 QFileInfo(Installed(QStringLiteral("usr/share/tunewell"))).canonicalFilePath());

        UseDemoProfile();
        const TRun search = Run(cli, {QStringLiteral("search"), QStringLiteral("love")}, WorkDir(), env);
        QVERIFY2(search.ExitCode == 0, qPrintable(search.Both()));
        QStringList lines = search.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2 && lines.takeLast().startsWith(QLatin1String("pages: ")),
                 qPrintable(search.Out));
        QSet<QString> ids;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            ids.insert(song.Id);
        for (const QString& line : std::as_const(lines))
            QVERIFY2(ids.contains(line.section(QLatin1Char('\t'), 0, 0)), qPrintable(line));
    }

    // The installed window, started with nothing of the build around, takes
    // up the unfinished song its list holds and saves it as a tagged MP3.
    void installedWindowDownloadsASong()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (xvfb-run)");
        UseDemoProfile();
        const QProcessEnvironment env = InstalledEnvironment();
        const QString cli = Installed(QStringLiteral("usr/bin/tunewell-cli"));
        const QString program = Installed(QStringLiteral("usr/bin/tunewell"));
        // Where the program keeps its data in this environment, as the tool says.
        const TRun paths = Run(cli, {QStringLiteral("paths")}, WorkDir(), env);
        QCOMPARE(paths.ExitCode, 0);
        const QString data = PathsRow(paths.Out, QStringLiteral("data"));
        QVERIFY2(!data.isEmpty() && data.startsWith(m_env.Root()), qPrintable(paths.Out));

        TSiteSim::TSong song;
        for (const TSiteSim::TSong& s : TSiteSim::Catalogue()) {
            if (!s.Large && s.Seconds > 0 && (song.Id.isEmpty() || s.Seconds < song.Seconds))
                song = s;
        }
        QVERIFY(!song.Id.isEmpty());
        const QString music = m_env.Root() + QLatin1String("/music");
        QVERIFY(QDir().mkpath(music));
        const QString mp3 = music + QLatin1String("/installed song.mp3");
        const QString media = QDir(data).filePath(QStringLiteral("Downloading/installed song.mp3.mtd"));
        QString title = song.Title;
        title.replace(QLatin1Char('"'), QLatin1String("\"\""));
        // The list of an earlier run that ended while the song was downloading,
        // and the restart question answered OK with "do not ask again".
        HermeticEnv::WriteFile(
            QDir(data).filePath(QStringLiteral("downloadlist.sav")),
            QStringLiteral("[Global]\nItemCount=1\n[0]\nURL=%1\nFileName=%2\nCaption=\n"
                           "Comment=\"Action=2\",\"Id=%3\",\"Title=%4\",\"Long=%5\",\"SavePath=%6\","
                           "\"ConvertType=.mp3\",\"Bitrate=128\"\n"
                           "State=1\nINeedRedirect=0\nRedirectTheme=0\nRedirectURL=\n")
                .arg(m_site.Url(QLatin1String("/media/") + song.Id), media, song.Id, title,
                     QString::number(song.Seconds), mp3)
                .toUtf8());
        HermeticEnv::WriteFile(QDir(data).filePath(QStringLiteral("setting.dat")),
                               "[setting]\nSettings.DownloadListVisible=1\n"
                               "[ShowAgain]\n24=0\n[ShowAgainModuleResult]\n24=1\n");

        QProcess window;
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(WorkDir());
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(program, QStringList{});
        QVERIFY2(window.waitForStarted(10000), qPrintable(window.errorString()));
        const auto stopWindow = qScopeGuard([&] {
            if (window.state() != QProcess::NotRunning) {
                window.kill();
                window.waitForFinished(10000);
            }
        });

        // Its main window shows on the display.
        QTRY_VERIFY_WITH_TIMEOUT(
            Run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(window.processId()), QStringLiteral("--name"), QStringLiteral("Tunewell")})
                    .ExitCode == 0,
            60000);
        // The MP3 appears under its name only when converted, and is tagged
        // through a new file of its own: its title tag is the song's.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mp3), kSongTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ProbeEntry(mp3, QStringLiteral("format_tags=title")), song.Title, 30000);
        QCOMPARE(ProbeEntry(mp3, QStringLiteral("stream=codec_name")), QStringLiteral("mp3"));
        const double seconds = ProbeEntry(mp3, QStringLiteral("format=duration")).toDouble();
        QVERIFY2(qAbs(seconds - song.Seconds) < 1.5, qPrintable(QString::number(seconds)));
        QVERIFY(window.state() == QProcess::Running);

        // The installed program's -s stops it; it ends cleanly.
        const TRun stop = Run(program, {QStringLiteral("-s")}, WorkDir(), env, 60000);
        QCOMPARE(stop.ExitCode, 0);
        QVERIFY(window.waitForFinished(60000));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 0);
    }
};

// The other two tests use the GUI-less form of this macro and need no display; this one creates
// the application object that fits the Qt modules it is linked with.
QTEST_MAIN(TestPackage)
#include "tst_Package.moc"
