// The external extractor's runs: the real yt-dlp against tunewell-sitesim on
// loopback, and small scripts that stand for an extractor gone wrong
// (missing, hanging, talking too much, answering garbage).
#include "ExtractorAnswer.h"
#include "ExtractorProcess.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SiteSim.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// An upper bound in milliseconds, not a delay: the waits that use it return as soon as their
// condition holds.
constexpr int kRunTimeout = 90000;

// Still a living process (a zombie waiting for its parent counts as gone).
bool Alive(qint64 pid)
{
    // Linux only, as it reads /proc. A pid of 0 or less, or one without a stat file, is reported
    // as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so
    // the search is for the last ')'. In "123 (sh) Z 1" it is at index 7, and the state letter two
    // further on, at 9.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a ')' counts as alive, so a failed read cannot pass for a process that is gone.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Keeps what one run reports. Attach it before Start so that no report can be missed, and use a
// new one for each run, since a second report fails the test.
struct TRun
{
    bool Done = false;
    TExtractorResult Result;

    void Attach(TExtractorProcess& p)
    {
        p.OnFinished = [this](const TExtractorResult& r) {
            // QVERIFY returns from this lambda only, so a second report marks the test as failed
            // but leaves the first Result in place.
            QVERIFY(!Done); // one report per run
            Done = true;
            Result = r;
        };
    }
};

} // namespace

class TestExtractorProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;

    // Writes a shell script into the test's own directory and returns its full path, ready for
    // SetProgram or the command setting.
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = m_env->Root() + QLatin1Char('/') + name;
        HermeticEnv::WriteFile(path, "#!/bin/sh\n" + body);
        // The script is started directly as a program, so it needs the execute bit for its
        // "#!/bin/sh" line to be used.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Gives 0 while the text is not yet a number, so callers must check for a value above 0 before
    // they trust Alive with it.
    qint64 PidFrom(const QString& name) const
    {
        return HermeticEnv::ReadFile(m_env->Root() + QLatin1Char('/') + name).trimmed().toLongLong();
    }

private slots:
    // Qt Test runs no test function when this one fails, so the tests below can rely on an
    // installed yt-dlp, a running site and at least one song.
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(!TExtractorVersion::FindProgram(QStringLiteral("yt-dlp")).isEmpty(),
                 "yt-dlp is not installed (scripts/setup installs it)");
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        m_songs = TSiteSim::Catalogue();
        QVERIFY(!m_songs.isEmpty());
    }

    // A song's page: its media address on the site, the page's title, the
    // cover, and the headers the media request needs.
    void resolvesASongPage()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString page = m_site.Url(QStringLiteral("/v/") + song.Id);
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        // Start returns before the answer is there. The QTRY macro keeps the event loop turning,
        // which is what lets the report arrive.
        run.Start(TExtractorProcess::VideoArguments(page));
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY2(rec.Result.Ok, qPrintable(rec.Result.Reason));
        TExtractorVideo video;
        QString why;
        QVERIFY2(ParseExtractorVideo(rec.Result.Output, page, video, why), qPrintable(why));
        QCOMPARE(video.MediaURL, m_site.Url(QStringLiteral("/media/") + song.Id));
        QCOMPARE(video.Title, song.Title);
        QCOMPARE(video.Artist, song.Artist);
        QCOMPARE(video.Duration, song.Seconds);
        QCOMPARE(video.Thumbnail,
                 m_site.Url(QStringLiteral("/vi/") + song.Id + QStringLiteral("/default.jpg")));
        QVERIFY2(video.Headers.filter(QRegularExpression(QStringLiteral("^User-Agent: .+"))).size() == 1,
                 qPrintable(video.Headers.join('|')));
        // The page says what the media is, so nothing was fetched to find out.
        QCOMPARE(m_site.Stat(QStringLiteral("requests")), 0);
        // Once the report is out the object must count as idle again.
        QVERIFY(!run.Busy());
    }

    // The site's own pages are tried with the site's extractors only; an
    // address elsewhere (another host, port or scheme) keeps them all, and a
    // name list that is not one is ignored.
    void siteExtractors_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QStringList>("addresses"); // "SITE" stands for the demo site
        QTest::addColumn<bool>("named");
        const QStringList page{QStringLiteral("SITE/v/x")};
        QTest::newRow("a page of the site") << "generic" << page << true;
        QTest::newRow("several, all on the site")
            << "generic,youtube:tab" << QStringList{"SITE/v/x", "SITE/feed?q=a"} << true;
        QTest::newRow("one of them elsewhere")
            << "generic" << QStringList{"SITE/v/x", "http://other.example/v/x"} << false;
        QTest::newRow("another port") << "generic" << QStringList{"http://127.0.0.1:9/v/x"} << false;
        QTest::newRow("another scheme") << "generic" << QStringList{"SITE/v/x"} << false;
        QTest::newRow("a search, no address") << "generic" << QStringList{"ytsearch5:love"} << false;
        QTest::newRow("no names") << "" << page << false;
        QTest::newRow("not a list of names") << "generic --exec x" << page << false;
    }

    void siteExtractors()
    {
        QFETCH(QString, names);
        QFETCH(QStringList, addresses);
        QFETCH(bool, named);
        const QString site = m_site.Url(QString());
        GetSettings()->SetSettingstring(FetchKey::ExtractorSiteAddress, site);
        GetSettings()->SetSettingstring(FetchKey::ExtractorSiteExtractors, names);
        const auto reset = qScopeGuard([] {
            GetSettings()->SetSettingstring(FetchKey::ExtractorSiteAddress, QString());
            GetSettings()->SetSettingstring(FetchKey::ExtractorSiteExtractors, QString());
        });
        for (QString& address : addresses)
            address.replace(QStringLiteral("SITE"),
                            QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("another scheme")
                                ? QString(site).replace(QStringLiteral("http:"), QStringLiteral("https:"))
                                : site);
        const QStringList expected =
            named ? QStringList{QStringLiteral("--use-extractors"), names} : QStringList{};
        QCOMPARE(TExtractorProcess::SiteExtractorArguments(addresses), expected);
        const QStringList list = TExtractorProcess::ListArguments(addresses);
        QCOMPARE(list.contains(QStringLiteral("--use-extractors")), named);
        QCOMPARE(list.mid(list.indexOf(QStringLiteral("--")) + 1), addresses);
        if (addresses.size() == 1) {
            const QStringList video = TExtractorProcess::VideoArguments(addresses.first());
            QCOMPARE(video.contains(QStringLiteral("--use-extractors")), named);
        }
        if (QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("a page of the site"))
            return;
        // The real extractor reads the site's page with the one extractor named.
        const TSiteSim::TSong& song = m_songs.first();
        const QString songPage = m_site.Url(QStringLiteral("/v/") + song.Id);
        const QStringList arguments = TExtractorProcess::VideoArguments(songPage);
        QVERIFY(arguments.contains(QStringLiteral("--use-extractors")));
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        run.Start(arguments);
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY2(rec.Result.Ok, qPrintable(rec.Result.Reason));
        TExtractorVideo video;
        QString why;
        QVERIFY2(ParseExtractorVideo(rec.Result.Output, songPage, video, why), qPrintable(why));
        QCOMPARE(video.Title, song.Title);
        QCOMPARE(video.MediaURL, m_site.Url(QStringLiteral("/media/") + song.Id));
    }

    // A feed is a list; the slice asked for is what comes back.
    void listsAFeedSlice()
    {
        const QString feed = m_site.Url(QStringLiteral("/feed?q=love"));
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        // The bounds are counted from 1 and both are included: 2 to 4 asks for the second, third
        // and fourth entries, hence the three expected below.
        run.Start(TExtractorProcess::ListArguments(feed, 2, 4));
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY2(rec.Result.Ok, qPrintable(rec.Result.Reason));
        TExtractorList list;
        QString why;
        QVERIFY2(ParseExtractorList(rec.Result.Output, feed, list, why), qPrintable(why));
        QCOMPARE(list.Entries.size(), 3);
        for (const TExtractorEntry& e : list.Entries) {
            QVERIFY2(e.URL.startsWith(m_site.Url(QStringLiteral("/v/"))), qPrintable(e.URL));
            QVERIFY(!e.Title.isEmpty());
            QVERIFY(e.Duration > 0);
        }
    }

    // Runs that give no answer, each with the reason the user is shown.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("notFound");
        // The only row with notFound true: the program could not be started at all. In the other
        // rows something ran and then failed.
        QTest::newRow("not installed") << "missing"
                                       << "apt install yt-dlp" << true;
        QTest::newRow("hangs past the time limit") << "hang"
                                                   << "gave no answer within 1.5 s" << false;
        QTest::newRow("answers too much") << "flood"
                                          << "larger than 1 MiB" << false;
        QTest::newRow("its own error line") << "error"
                                            << "Unsupported URL: http://no.example/x" << false;
        QTest::newRow("the site's error through the real extractor") << "404"
                                                                     << "HTTP Error 404" << false;
        QTest::newRow("silent failure") << "silent"
                                        << "ended with exit code 3" << false;
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, notFound);
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        // The scripts below never look at their arguments, so this address matters only as a
        // filler for them; the "404" case replaces it.
        QStringList arguments = TExtractorProcess::VideoArguments(QStringLiteral("http://no.example/x"));
        if (kind == QLatin1String("missing")) {
            // A bare name that no directory on the search path holds.
            run.SetProgram(QStringLiteral("tunewell-no-such-extractor"));
        } else if (kind == QLatin1String("hang")) {
            // The shell and the child it waits for must both go.
            run.SetProgram(Script(QStringLiteral("hang.sh"), "echo $$ > hang.pid\nsleep 300 &\necho $! > "
                                                             "hang-child.pid\nwait\n"));
            // This is the limit that the expected text shows as "1.5 s", so the two must be
            // changed together.
            run.SetTimeLimitMs(1500);
        } else if (kind == QLatin1String("flood")) {
            // Writes 3,000,000 bytes against a limit of 1,048,576 and then sleeps, so the run has
            // to be ended because of its size and not because the script finished.
            run.SetProgram(
                Script(QStringLiteral("flood.sh"), "head -c 3000000 /dev/zero | tr '\\0' x\nsleep 300\n"));
            run.SetMaxAnswerBytes(1024 * 1024);
        } else if (kind == QLatin1String("error")) {
            // The ERROR line must be picked although a WARNING comes first, and the half-written
            // JSON on standard output must not reach Result.Output.
            run.SetProgram(Script(QStringLiteral("error.sh"),
                                  "echo 'WARNING: something' >&2\necho 'ERROR: Unsupported URL: "
                                  "http://no.example/x' >&2\necho '{\"partial\":' \nexit 1\n"));
        } else if (kind == QLatin1String("404")) {
            // No program is set here, so the configured one runs and the reason comes from a real
            // failed request to the local site.
            arguments = TExtractorProcess::VideoArguments(m_site.Url(QStringLiteral("/no/such/page")));
        } else if (kind == QLatin1String("silent")) {
            // With nothing on standard error to quote, the reason falls back to the exit code.
            run.SetProgram(Script(QStringLiteral("silent.sh"), "exit 3\n"));
        }
        // hang.sh writes its pid files by relative name, and a child takes its working directory
        // when it starts. The directory is therefore changed just around Start and put back before
        // the wait.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_env->Root());
        run.Start(arguments);
        QDir::setCurrent(previous);
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY(!rec.Result.Ok);
        // A failed run hands out no output, even where the script had printed some.
        QVERIFY(rec.Result.Output.isEmpty());
        QVERIFY2(rec.Result.Reason.contains(reason), qPrintable(rec.Result.Reason));
        // The upstream request to report a bug is not the user's business.
        QVERIFY2(!rec.Result.Reason.contains(QLatin1String("please report")), qPrintable(rec.Result.Reason));
        QCOMPARE(rec.Result.NotFound, notFound);
        QVERIFY(!run.Busy());
        if (kind == QLatin1String("hang")) {
            const qint64 shell = PidFrom(QStringLiteral("hang.pid"));
            const qint64 child = PidFrom(QStringLiteral("hang-child.pid"));
            // Without this check the test could pass for nothing, since Alive(0) is false.
            QVERIFY(shell > 0 && child > 0);
            // Polled, because the processes may need a moment to disappear after the report is
            // given.
            QTRY_VERIFY(!Alive(shell));
            QTRY_VERIFY(!Alive(child));
        }
    }

    // A run that answers and ends, leaving a child behind in its group: the
    // answer counts, and the child ends with the run.
    void childOfAFinishedRunEnds()
    {
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        run.SetProgram(Script(QStringLiteral("leaves-child.sh"), "sleep 300 >/dev/null 2>&1 &\necho $! > " +
                                                                     m_env->Root().toUtf8() +
                                                                     "/left-child.pid\necho '{}'\nexit 0\n"));
        run.Start({QStringLiteral("--")});
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY2(rec.Result.Ok, qPrintable(rec.Result.Reason));
        QCOMPARE(rec.Result.Output.trimmed(), QByteArray("{}"));
        const qint64 child = PidFrom(QStringLiteral("left-child.pid"));
        QVERIFY(child > 0);
        QTRY_VERIFY(!Alive(child));
    }

    // An address that reads as an option stays an address: "--exec" never runs.
    void addressIsNeverAnOption()
    {
        const QString marker = m_env->Root() + QStringLiteral("/executed");
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        // The whole text is one argument, "--exec=touch" with the marker's path, so the marker
        // file exists only if the extractor took it for an option and carried it out.
        run.Start(TExtractorProcess::VideoArguments(QStringLiteral("--exec=touch ") + marker));
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY(!rec.Result.Ok);
        QVERIFY(!QFile::exists(marker));
        // Both argument builders must put "--" right before the address, as that ends option
        // parsing; "-x" after it is plain text.
        QVERIFY(TExtractorProcess::VideoArguments(QStringLiteral("-x")).last(2) == (QStringList{"--", "-x"}));
        QVERIFY(TExtractorProcess::ListArguments(QStringLiteral("-x"), 1, 20).last(2) ==
                (QStringList{"--", "-x"}));
    }

    // A run's warnings and its trouble come with the result; the bot-check
    // line of the real site becomes words a person understands.
    void warningsAndTrouble()
    {
        TExtractorProcess run;
        TRun rec;
        rec.Attach(run);
        run.SetProgram(Script(
            QStringLiteral("bot.sh"),
            "echo 'WARNING: [youtube] No supported JavaScript runtime could be found.' >&2\n"
            "echo \"ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use --cookies-from-browser or "
            "--cookies for the authentication.\" >&2\nexit 1\n"));
        run.Start(TExtractorProcess::VideoArguments(QStringLiteral("https://video.example/watch?v=abc")));
        QTRY_VERIFY_WITH_TIMEOUT(rec.Done, kRunTimeout);
        QVERIFY(!rec.Result.Ok);
        QCOMPARE(rec.Result.Trouble, EExtractorTrouble::KBotCheck);
        QCOMPARE(rec.Result.Warnings,
                 QStringList{QStringLiteral("[youtube] No supported JavaScript runtime could be found.")});
        QVERIFY2(rec.Result.Reason.contains(QLatin1String("a person, not a bot")),
                 qPrintable(rec.Result.Reason));
        QVERIFY2(rec.Result.Reason.contains(QLatin1String("no JavaScript runtime")),
                 qPrintable(rec.Result.Reason));
        // The extractor's state shows them until a later run warns of something else.
        QCOMPARE(TExtractorProcess::LastNotableWarnings().size(), 1);
        QVERIFY(
            TExtractorProcess::LastNotableWarnings().first().contains(QLatin1String("JavaScript runtime")));
    }

    // Warnings are no longer silenced; the browser's cookies come only when
    // asked for, with a sensible browser, before the "--" that ends the options.
    void cookieArguments_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QStringList>("cookies");
        QTest::newRow("none") << "" << QStringList();
        QTest::newRow("a browser") << "firefox" << QStringList{"--cookies-from-browser", "firefox"};
        QTest::newRow("with a profile")
            << "chromium:Profile 1" << QStringList{"--cookies-from-browser", "chromium:Profile 1"};
        QTest::newRow("an option instead") << "--exec=touch x" << QStringList();
        QTest::newRow("a profile that is an option") << "firefox:--exec" << QStringList();
        QTest::newRow("a control character") << "firefox:a\x01b" << QStringList();
    }

    void cookieArguments()
    {
        QFETCH(QString, browser);
        QFETCH(QStringList, cookies);
        GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, browser);
        auto restore = qScopeGuard(
            [] { GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, QString()); });
        QCOMPARE(TExtractorProcess::CookieArguments(), cookies);
        const QStringList plain = TExtractorProcess::VideoArguments(QStringLiteral("https://v.example/a"));
        QVERIFY(!plain.contains(QStringLiteral("--no-warnings")));
        QVERIFY(!plain.contains(QStringLiteral("--cookies-from-browser")));
        QVERIFY(!TExtractorProcess::ListArguments(QStringLiteral("https://v.example/a"))
                     .contains("--no-warnings"));
        const QStringList guarded =
            TExtractorProcess::VideoArguments(QStringLiteral("https://v.example/a"), true);
        QCOMPARE(guarded.size(), plain.size() + cookies.size());
        QCOMPARE(guarded.last(2), (QStringList{"--", "https://v.example/a"}));
        if (!cookies.isEmpty())
            QCOMPARE(guarded.mid(guarded.size() - 4, 2), cookies);
        // The command line's browser for one run goes before the setting's.
        TExtractorProcess::SetCookieBrowserForRun(QStringLiteral("vivaldi"));
        QCOMPARE(TExtractorProcess::CookieArguments(), (QStringList{"--cookies-from-browser", "vivaldi"}));
        TExtractorProcess::SetCookieBrowserForRun(QString());
    }

    // Letting go of a run in flight kills it, and says nothing afterwards.
    void destroyedWhileRunning()
    {
        // Held by pointer so that the test decides when the destructor runs, while rec lives on to
        // catch a late report.
        auto run = std::make_unique<TExtractorProcess>();
        TRun rec;
        rec.Attach(*run);
        // The pid file has a full path here, because this test does not change the working
        // directory.
        run->SetProgram(Script(QStringLiteral("slow.sh"),
                               "echo $$ > " + m_env->Root().toUtf8() + "/slow.pid\nsleep 300\n"));
        run->Start({QStringLiteral("--")});
        // Waits until the script is really running; destroying the run earlier would not show that
        // a living process is killed.
        QTRY_VERIFY(PidFrom(QStringLiteral("slow.pid")) > 0);
        const qint64 shell = PidFrom(QStringLiteral("slow.pid"));
        QVERIFY(Alive(shell));
        run.reset();
        QTRY_VERIFY(!Alive(shell));
        // Gives a queued report 200 ms of event loop to come through before Done is checked.
        QTest::qWait(200);
        QVERIFY(!rec.Done);
    }

    void configuredProgramAndVersion()
    {
        QCOMPARE(TExtractorProcess::ConfiguredProgram(), QStringLiteral("yt-dlp"));
        QCOMPARE(TExtractorProcess::ConfiguredTimeLimit(), 60);
        TExtractorVersion real;
        QSignalSpy done(&real, &TExtractorVersion::Finished);
        real.Start();
        QVERIFY(done.wait(kRunTimeout));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}")).match(real.Version()).hasMatch(),
            qPrintable(real.Version() + real.Reason()));
        QVERIFY(real.Path().endsWith(QLatin1String("/yt-dlp")));

        const QString fake = Script(QStringLiteral("fake-extractor"), "echo 1999.01.01\n");
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, fake);
        GetSettings()->SetSetting(FetchKey::ExtractorTimeLimit, 5);
        QCOMPARE(TExtractorProcess::ConfiguredProgram(), fake);
        QCOMPARE(TExtractorProcess::ConfiguredTimeLimit(), 5);
        TExtractorVersion configured;
        QSignalSpy configuredDone(&configured, &TExtractorVersion::Finished);
        configured.Start();
        QVERIFY(configuredDone.wait(kRunTimeout));
        QCOMPARE(configured.Version(), QStringLiteral("1999.01.01"));
        QCOMPARE(configured.Path(), fake);

        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand,
                                        QStringLiteral("tunewell-no-such-extractor"));
        TExtractorVersion missing;
        QSignalSpy missingDone(&missing, &TExtractorVersion::Finished);
        missing.Start();
        QVERIFY(missingDone.wait(kRunTimeout));
        QVERIFY(missing.Version().isEmpty());
        QVERIFY(missing.Path().isEmpty());
        // The advice names what works on this system, not pip (Debian refuses it).
        QVERIFY2(missing.Reason().contains(QLatin1String("tunewell-cli extractor update")) &&
                     !missing.Reason().contains(QLatin1String("pip")),
                 qPrintable(missing.Reason()));
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, QString());
        GetSettings()->SetSettingstring(FetchKey::ExtractorTimeLimit.Name, QString());
    }
};

QTEST_GUILESS_MAIN(TestExtractorProcess)
#include "tst_ExtractorProcess.moc"
