// The two profiles of one mechanism: the shipped constants describe the real
// site through the extractor, the demo profile (oem.const.dat) laid over them
// the demo site's pages; the user's choices sit above both.
#include "BrowseSettingKeys.h"
#include "CategoryPages.h"
#include "ExtractorPages.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTStrings.h"

#include <QtTest>

class TestSiteProfile : public QObject
{
    Q_OBJECT

private:
    static QString Source(const QString& path)
    {
        return QString::fromUtf8(HermeticEnv::ReadFile(qEnvironmentVariable("TW_SOURCE_DIR") + path));
    }

    // A program folder with the shipped constants and, when asked, the demo profile.
    void Program(bool demo)
    {
        FreeSettings();
        // The folders of an earlier one go back to what they were before it, first.
        m_env.reset();
        m_env = std::make_unique<HermeticEnv>();
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               Source(QStringLiteral("/data/const.dat")).toUtf8());
        if (demo)
            HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/oem.const.dat"),
                                   Source(QStringLiteral("/tools/sitesim/oem.const.dat")).toUtf8());
        InitSettings(QString(), m_env->ProgramDir());
    }

    std::unique_ptr<HermeticEnv> m_env;

private slots:
    void cleanup() { FreeSettings(); }

    // Nothing the program ships points at a loopback address.
    void shippedNamesNoLoopback()
    {
        const QString shipped = Source(QStringLiteral("/data/const.dat"));
        QVERIFY(!shipped.isEmpty());
        QVERIFY2(!shipped.contains(QLatin1String("127.0.0.1")), "const.dat names 127.0.0.1");
        QVERIFY(!shipped.contains(QLatin1String("localhost")));
        QVERIFY(Source(QStringLiteral("/tools/sitesim/oem.const.dat"))
                    .contains(QLatin1String("127.0.0.1:47800")));
    }

    void shippedSearchesThroughTheExtractor()
    {
        Program(false);
        QVERIFY(SearchViaExtractor());
        // Songs by default: the site's music search, the keyword encoded, twenty a page.
        const TExtractorQuery songs =
            ExtractorSearchQuery(ConfiguredSearchTemplate(), QStringLiteral("blue sky"), 2);
        QCOMPARE(songs.Addresses, QStringList{"https://music.youtube.com/search?q=blue%20sky#songs"});
        QCOMPARE(songs.First, 21);
        QCOMPARE(songs.Last, 40);
        // Videos: the extractor's own search list, as long as the page needs.
        GetSettings()->SetSettingstring(BrowseKey::SiteSearchKind, QStringLiteral("videos"));
        const TExtractorQuery videos =
            ExtractorSearchQuery(ConfiguredSearchTemplate(), QStringLiteral("blue sky"), 2);
        QCOMPARE(videos.Addresses, QStringList{"ytsearch40:blue sky"});
        QCOMPARE(videos.First, 21);
    }

    // Every shipped category and the hot songs are lists the extractor reads.
    void shippedListsAreExtractorLists()
    {
        Program(false);
        TNameValueList list;
        BuildCategoryList(list);
        const int count = GetSettings()->GetSettingInteger(BrowseKey::CategoriesCount);
        QVERIFY(count >= 3);
        for (int i = 0; i < count; ++i) {
            const QString address = list.Value(QString::number(i) + QLatin1String("_url"));
            QVERIFY2(!address.isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(CategoryExtractorList(address), address);
        }
        QVERIFY(HotSongsExtractorList().startsWith(QLatin1String("https://")));
    }

    // Help, Home Page and Support open the help page the program ships.
    void shippedPagesExist()
    {
        Program(false);
        for (const QString& page :
             {QStringLiteral("help"), QStringLiteral("home"), QStringLiteral("support")}) {
            QString address = GetSettings()->GetSettingString(QStringLiteral("URL.") + page);
            QVERIFY2(address.startsWith(QLatin1String("%exepath%/")), qPrintable(address));
            address = address.mid(QStringLiteral("%exepath%").size()).section(QLatin1Char('#'), 0, 0);
            QVERIFY2(
                QFileInfo::exists(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data") + address),
                qPrintable(address));
        }
        QVERIFY(GetSettings()->GetSettingString(QStringLiteral("URL.Update")).isEmpty());
        QVERIFY(!GetSettings()->GetSettingBool(QStringLiteral("Update.BeginAuto")));
    }

    // The demo profile searches and browses the demo site's pages; a user's
    // choice of the extractor searches its feed.
    void demoProfileOverShipped()
    {
        Program(true);
        QVERIFY(!SearchViaExtractor());
        QVERIFY(GetSettings()
                    ->GetSettingString(QStringLiteral("SearchKeyURL"))
                    .startsWith(QLatin1String("http://127.0.0.1:47800/")));
        TNameValueList list;
        BuildCategoryList(list);
        QVERIFY(CategoryExtractorList(list.Value(QStringLiteral("0_url"))).isEmpty());
        QVERIFY(HotSongsExtractorList().isEmpty());
        GetSettings()->SetSettingstring(BrowseKey::SearchProvider, QStringLiteral("extractor"));
        QVERIFY(SearchViaExtractor());
        QCOMPARE(ExtractorSearchQuery(ConfiguredSearchTemplate(), QStringLiteral("a&b"), 1).Addresses,
                 QStringList{"http://127.0.0.1:47800/feed?q=a%26b"});
    }

    // A category list that is no web address, or a profile that cuts pages
    // with patterns, is not handed to the extractor.
    void categoryListChoice_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("list");
        QTest::newRow("no pattern, https list") << ""
                                                << " https://x.example/playlist?list=A "
                                                << "https://x.example/playlist?list=A";
        QTest::newRow("no pattern, option-like text") << ""
                                                      << "--exec=rm"
                                                      << "";
        QTest::newRow("no pattern, local file") << ""
                                                << "file:///etc/passwd"
                                                << "";
        QTest::newRow("pattern: the page is cut") << "<tr(.*)</tr>"
                                                  << "https://x.example/charts"
                                                  << "";
    }
    void categoryListChoice()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, address);
        QFETCH(QString, list);
        Program(false);
        GetSettings()->SetSettingstring(BrowseKey::CategoryPatternEntry,
                                        pattern.isEmpty() ? QStringLiteral(" ") : pattern);
        QCOMPARE(CategoryExtractorList(address), list);
    }
};

QTEST_GUILESS_MAIN(TestSiteProfile)
#include "tst_SiteProfile.moc"
