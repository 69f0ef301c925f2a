// What a failed search tells a person: the site asked, the kind of failure
// read from the fetcher's or the extractor's own words, the next step, and
// the error page that shows them (escaped).
#include "AppStrings.h"
#include "ErrorPage.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SearchFailure.h"

#include <QtTest>

Q_DECLARE_METATYPE(TSearchFailureKind)

class TestSearchFailure : public QObject
{
    Q_OBJECT

private slots:
    void siteName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("site");
        QTest::newRow("extractor search list") << "ytsearch20:love"
                                               << "youtube.com";
        QTest::newRow("music search address") << "https://music.youtube.com/search?q=love#songs"
                                              << "music.youtube.com";
        QTest::newRow("a host with its port") << "http://127.0.0.1:47800/results?search_query="
                                              << "127.0.0.1:47800";
        QTest::newRow("another extractor's search") << "scsearch5:x"
                                                    << "scsearch";
        QTest::newRow("nothing to name") << ""
                                         << "";
    }
    void siteName()
    {
        QFETCH(QString, address);
        QFETCH(QString, site);
        QCOMPARE(SearchSiteName(address), site);
    }

    void kinds_data()
    {
        QTest::addColumn<bool>("viaExtractor");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<TSearchFailureKind>("kind");
        using K = TSearchFailureKind;
        QTest::newRow("refused connection")
            << false << "http://127.0.0.1:9/results?q="
            << "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server" << false
            << K::NoConnection;
        QTest::newRow("unknown host") << false << "http://nosuch.invalid/r?q="
                                      << "could not resolve nosuch.invalid" << false << K::NoConnection;
        QTest::newRow("the site's error answer") << false << "http://127.0.0.1:9/r?q="
                                                 << "HTTP 503 Service Unavailable" << false << K::SiteAnswer;
        QTest::newRow("extractor: name lookup failed") << true << "ytsearch20:love"
                                                       << "ERROR: [youtube] x: Unable to download API page: "
                                                          "[Errno -3] Temporary failure in name resolution"
                                                       << false << K::NoConnection;
        QTest::newRow("extractor: the site's HTTP error")
            << true << "https://music.youtube.com/search?q=x#songs"
            << "ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests" << false
            << K::SiteAnswer;
        QTest::newRow("extractor: its own error")
            << true << "ytsearch20:love"
            << "ERROR: [youtube:search] Unsupported answer" << false << K::Extractor;
        QTest::newRow("extractor missing") << true << "ytsearch20:love"
                                           << "yt-dlp was not found" << true << K::ExtractorMissing;
        QTest::newRow("no search configured") << true << ""
                                              << "no search template" << false << K::NoSearch;
    }
    void kinds()
    {
        QFETCH(bool, viaExtractor);
        QFETCH(QString, address);
        QFETCH(QString, reason);
        QFETCH(bool, notFound);
        QFETCH(TSearchFailureKind, kind);
        const TSearchFailure failure =
            viaExtractor ? ExtractorFailure(address, reason, notFound) : FetchFailure(address, reason);
        QCOMPARE(failure.Kind, kind);
        QCOMPARE(failure.Detail, reason);
        QCOMPARE(failure.Site, SearchSiteName(address));
    }

    // Every kind has its own headline and next step, in English and German;
    // the site is named where the kind has one.
    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("built in") << QString();
        QTest::newRow("German") << QStringLiteral("Deutsch");
    }
    void texts()
    {
        QFETCH(QString, language);
        TTexts strings(language);
        QVERIFY(strings.Loaded());
        QSet<QString> headlines, steps;
        using K = TSearchFailureKind;
        for (const K kind :
             {K::NoConnection, K::SiteAnswer, K::Extractor, K::ExtractorMissing, K::NoSearch}) {
            const TSearchFailure failure{kind, QStringLiteral("music.youtube.com"), QStringLiteral("why")};
            const TFailureText text = DescribeFailure(failure, strings);
            QVERIFY2(!text.Headline.isEmpty() && !text.NextStep.isEmpty(), qPrintable(text.Headline));
            QCOMPARE(text.Reason, QStringLiteral("why"));
            if (kind == K::NoConnection || kind == K::SiteAnswer || kind == K::Extractor)
                QVERIFY2(text.Headline.contains(QLatin1String("music.youtube.com")),
                         qPrintable(text.Headline));
            headlines.insert(text.Headline);
            steps.insert(text.NextStep);
        }
        QCOMPARE(headlines.size(), 5);
        QCOMPARE(steps.size(), 5);
    }

    // What the headline and the next step say is not said again: of the
    // extractor's explanation only its own line is left, where there is one.
    void reasonNotRepeated_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("reason");
        using K = TSearchFailureKind;
        const QString said = QStringLiteral("Unable to download API page: Name or service not known");
        QTest::newRow("no connection") << int(K::NoConnection)
                                       << "no connection to the site: check the internet connection and try "
                                          "again (the extractor said: " +
                                              said + ")"
                                       << said;
        QTest::newRow("bot check") << int(K::SiteGuarded)
                                   << "the site asks to confirm ... (the extractor said: Sign in to confirm)"
                                   << "Sign in to confirm";
        QTest::newRow("curl's own words") << int(K::NoConnection) << "Could not resolve host: x"
                                          << "Could not resolve host: x";
        QTest::newRow("warnings after it")
            << int(K::NoConnection) << "no connection (the extractor said: a); no JavaScript runtime"
            << "no connection (the extractor said: a); no JavaScript runtime";
        QTest::newRow("other kinds keep all") << int(K::Extractor) << "plain (the extractor said: b)"
                                              << "plain (the extractor said: b)";
    }
    void reasonNotRepeated()
    {
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QFETCH(QString, reason);
        TTexts strings{QString()};
        const TSearchFailure failure{TSearchFailureKind(kind), QStringLiteral("music.youtube.com"), detail};
        QCOMPARE(DescribeFailure(failure, strings).Reason, reason);
    }

    // The page shows the three lines as text, whatever the site's answer held.
    void errorPageEscapes()
    {
        HermeticEnv env;
        const QString page =
            BuildErrorPage(env.ProgramDir(), QStringLiteral("xmd:ACTION=FlipPage&PAGE=2"),
                           TFailureText{QStringLiteral("No connection to <b>x</b>"),
                                        QStringLiteral("HTTP 500 <script>"), QStringLiteral("Try \"again\"")},
                           TBuiltInAppStrings());
        QVERIFY2(page.contains(QLatin1String("No connection to &lt;b&gt;x&lt;/b&gt;")), qPrintable(page));
        QVERIFY(page.contains(QLatin1String("HTTP 500 &lt;script&gt;")));
        QVERIFY(page.contains(QLatin1String("Try &quot;again&quot;")) ||
                page.contains(QLatin1String("Try &#34;again&#34;")));
        QVERIFY(!page.contains(QLatin1String("<script>")));
        QVERIFY(page.contains(QLatin1String("xmd:ACTION=FlipPage&amp;PAGE=2")));
    }

private:
    // The built-in texts, or a language file of the source tree over them.
    class TTexts : public IAppStrings
    {
    public:
        explicit TTexts(const QString& language) : FLanguage(language)
        {
            if (language.isEmpty())
                return;
            QFile file(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/lang/") + language +
                       QStringLiteral(".lan"));
            if (!file.open(QIODevice::ReadOnly))
                return;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QString text = QString::fromUtf8(line).trimmed();
                const int eq = text.indexOf(QLatin1Char('='));
                if (text.startsWith(QLatin1String("Failure.")) && eq > 0)
                    FTexts.insert(text.left(eq), text.mid(eq + 1));
            }
        }
        bool Loaded() const { return FLanguage.isEmpty() || !FTexts.isEmpty(); }
        QString GetAppString(const QString& key) const override
        {
            return FLanguage.isEmpty() ? TBuiltInAppStrings().GetAppString(key) : FTexts.value(key);
        }

    private:
        QString FLanguage;
        QHash<QString, QString> FTexts;
    };
};

QTEST_GUILESS_MAIN(TestSearchFailure)
#include "tst_SearchFailure.moc"
