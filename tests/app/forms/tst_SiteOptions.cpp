// The Site page of the options without a display: its choices stored and read
// back over either profile (a choice the constants already make is stored as
// nothing), the browsers offered for cookies, and the values "config set"
// takes for the settings it checks.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SiteOptions.h"

#include <QtTest>

Q_DECLARE_METATYPE(TSiteChoice)
Q_DECLARE_METATYPE(TSearchKind)

class TestSiteOptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;

    void Program(bool demo)
    {
        // The folders of an earlier one go back to what they were before it, first.
        m_env.reset();
        m_env = std::make_unique<HermeticEnv>();
        const QString source = qEnvironmentVariable("TW_SOURCE_DIR");
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               HermeticEnv::ReadFile(source + QStringLiteral("/data/const.dat")));
        if (demo)
            HermeticEnv::WriteFile(
                m_env->ProgramDir() + QStringLiteral("/oem.const.dat"),
                HermeticEnv::ReadFile(source + QStringLiteral("/tools/sitesim/oem.const.dat")));
        InitSettings(QString(), m_env->ProgramDir());
    }
    // The user's own lines in the settings file, as written.
    QString UserFile() const
    {
        GetSettings()->UpdateSettingINI();
        return QString::fromUtf8(HermeticEnv::ReadFile(GetSettings()->SettingFileName()));
    }

private slots:
    void cleanup()
    {
        FreeSettings();
        m_env.reset();
    }

    void defaultsOfEachProfile()
    {
        Program(false);
        QCOMPARE(LoadSiteOptions(), (TSiteOptions{TSiteChoice::Extractor, TSearchKind::Songs, QString()}));
        QCOMPARE(ConfiguredSiteName(), QString());
        FreeSettings();
        Program(true);
        QCOMPARE(LoadSiteOptions(), (TSiteOptions{TSiteChoice::Configured, TSearchKind::Videos, QString()}));
        QCOMPARE(ConfiguredSiteName(), QStringLiteral("127.0.0.1:47800"));
    }

    void storedAndReadBack_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<TSiteChoice>("site");
        QTest::addColumn<TSearchKind>("kind");
        QTest::addColumn<QString>("cookies");
        QTest::addColumn<QStringList>("stored");    // lines the user's file must hold
        QTest::addColumn<QStringList>("notStored"); // keys it must not
        QTest::newRow("shipped: the defaults store nothing")
            << false << TSiteChoice::Extractor << TSearchKind::Songs << QString() << QStringList{}
            << QStringList{"SearchProvider=", "Site.SearchKind=", "Extractor.CookiesFromBrowser="};
        QTest::newRow("shipped: the configured site, videos, a browser's profile")
            << false << TSiteChoice::Configured << TSearchKind::Videos << "firefox:work"
            << QStringList{"SearchProvider=site", "Site.SearchKind=videos",
                           "Extractor.CookiesFromBrowser=firefox:work"}
            << QStringList{};
        QTest::newRow("demo: its own site stores nothing, the extractor does")
            << true << TSiteChoice::Extractor << TSearchKind::Videos << "chromium"
            << QStringList{"SearchProvider=extractor", "Extractor.CookiesFromBrowser=chromium"}
            << QStringList{"Site.SearchKind="};
    }
    void storedAndReadBack()
    {
        QFETCH(bool, demo);
        QFETCH(TSiteChoice, site);
        QFETCH(TSearchKind, kind);
        QFETCH(QString, cookies);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, notStored);
        Program(demo);
        // An earlier choice first, so that going back to the defaults must remove it.
        SaveSiteOptions({TSiteChoice::Configured, TSearchKind::Videos, QStringLiteral("edge")});
        const TSiteOptions options{site, kind, cookies};
        SaveSiteOptions(options);
        const QString file = UserFile();
        for (const QString& line : stored)
            QVERIFY2(file.contains(line), qPrintable(line + QLatin1String(" not in ") + file));
        for (const QString& key : notStored)
            QVERIFY2(!file.contains(key), qPrintable(key + QLatin1String(" in ") + file));
        FreeSettings();
        InitSettings(QString(), m_env->ProgramDir());
        QCOMPARE(LoadSiteOptions(), options);
    }

    void browsersOffered_data()
    {
        QTest::addColumn<QStringList>("folders"); // made under the home folder
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("every one, in the order offered")
            << QStringList{".config/microsoft-edge", ".config/opera",
                           ".config/vivaldi",        ".config/BraveSoftware/Brave-Browser",
                           ".config/google-chrome",  ".config/chromium",
                           ".mozilla/firefox"}
            << KnownBrowsers();
        QTest::newRow("a file is no profile folder; a brave folder without its profile")
            << QStringList{".mozilla/firefox", ".config/BraveSoftware"} << QStringList{"firefox"};
    }
    void browsersOffered()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, offered);
        HermeticEnv env;
        const QString home = env.Root() + QStringLiteral("/someone");
        QDir().mkpath(home);
        for (const QString& folder : folders)
            QVERIFY(QDir(home).mkpath(folder));
        if (!QFileInfo(home + QStringLiteral("/.config/chromium")).isDir()) {
            QDir(home).mkpath(QStringLiteral(".config"));
            HermeticEnv::WriteFile(home + QStringLiteral("/.config/chromium"), "not a folder");
        }
        QCOMPARE(BrowsersWithProfiles(home), offered);
        // The configuration folder may be elsewhere; Firefox's stays in home.
        QCOMPARE(BrowsersWithProfiles(home, env.Root() + QStringLiteral("/nowhere")),
                 offered.contains(QStringLiteral("firefox")) ? QStringList{"firefox"} : QStringList{});
    }

    void valuesTaken_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem"); // empty: taken
        QTest::newRow("provider extractor") << "SearchProvider"
                                            << "extractor"
                                            << "";
        QTest::newRow("provider, any case") << "searchprovider"
                                            << "Site"
                                            << "";
        QTest::newRow("provider bogus") << "SearchProvider"
                                        << "bogus"
                                        << "SearchProvider takes one of: site, extractor";
        QTest::newRow("empty removes") << "SearchProvider"
                                       << ""
                                       << "";
        QTest::newRow("kind songs") << "Site.SearchKind"
                                    << "songs"
                                    << "";
        QTest::newRow("kind music") << "Site.SearchKind"
                                    << "music"
                                    << "Site.SearchKind takes one of: songs, videos";
        QTest::newRow("loudness level") << "Settings.Loudness"
                                        << "level"
                                        << "";
        QTest::newRow("loudness 2") << "Settings.Loudness"
                                    << "2"
                                    << "Settings.Loudness takes one of: tag, level, off";
        QTest::newRow("browser") << "Extractor.CookiesFromBrowser"
                                 << "brave"
                                 << "";
        QTest::newRow("browser and profile") << "Extractor.CookiesFromBrowser"
                                             << "Firefox:My Profile"
                                             << "";
        QTest::newRow("unknown browser") << "Extractor.CookiesFromBrowser"
                                         << "netscape"
                                         << "Extractor.CookiesFromBrowser takes a browser";
        QTest::newRow("a line break in the profile") << "Extractor.CookiesFromBrowser"
                                                     << "firefox:a\nb"
                                                     << "Extractor.CookiesFromBrowser takes a browser";
        QTest::newRow("unchecked key") << "MusicSaveTo"
                                       << "anything"
                                       << "";
    }
    void valuesTaken()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        const std::optional<QString> found = SettingValueProblem(key, value);
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            QVERIFY(found);
            QVERIFY2(found->startsWith(problem), qPrintable(*found));
        }
    }
};

QTEST_GUILESS_MAIN(TestSiteOptions)
#include "tst_SiteOptions.moc"
