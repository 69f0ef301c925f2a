// Result parsing and the result page as pure functions: popularity,
// durations, link titles, escaping, and the entry rules of the page.
#include "AppStrings.h"
#include "HermeticEnv.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "PageText.h"
#include "ResultPage.h"
#include "SearchScraper.h"

#include <QtTest>

namespace {

// Prints every value the result template can use, one line per iteration.
const QByteArray kProbeTemplate =
    "key={SC_KEY}\n"
    "<!-- begin block youtube -->"
    "{ID}|{YT_ID}|{YT_TITLE}|{YT_TITLE_URL}|{RUN_TIME}|{YT_LONG}|{POPULARITY}|"
    "{DOWNLOADTAB_CLASS}\n"
    "<!-- end block youtube -->"
    "<!-- begin block pages -->[{PAGE}/{PAGE_ID}/{CURRENTPAGE}]<!-- end block pages -->";

} // namespace

class TestResultPage : public QObject
{
    Q_OBJECT

private slots:
    void popularity_data();
    void popularity();
    void runtimeLong_data();
    void runtimeLong();
    void titleForLink_data();
    void titleForLink();
    void escaping_data();
    void escaping();
    void parseVideoEntry_data();
    void parseVideoEntry();
    void buildResultPage();
    void missingTemplate();
    void followLink_data();
    void followLink();

private:
    HermeticEnv m_env;
};

// The rows fit ten times the base-10 logarithm, less one, rounded, and never below 10. For 1234567
// that is 60.9 - 1 = 59.9, so 60; for 1000 it is 30 - 1 = 29.
void TestResultPage::popularity_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << "1" << 10;
    QTest::newRow("1000") << "1000" << 29;
    QTest::newRow("one million") << "1000000" << 59;
    QTest::newRow("thousands separators") << "1,234,567" << 60;
    QTest::newRow("spaces as separators") << "1 234 567" << 60;
    QTest::newRow("one thousand million") << "1000000000" << 89;
    QTest::newRow("largest 32-bit") << "2147483647" << 92;
    // This is one more than a signed 32-bit integer holds. The count then reads as 0 and gets the
    // lowest value, 10, not the highest.
    QTest::newRow("beyond 32 bits reads as 0") << "2147483648" << 10;
    QTest::newRow("zero") << "0" << 10;
    QTest::newRow("negative") << "-50" << 10;
    QTest::newRow("not a number") << "many" << 10;
}

void TestResultPage::popularity()
{
    QFETCH(QString, count);
    QFETCH(int, expected);
    QCOMPARE(PopularityFromCount(count), expected);
}

// 4:05 is 4 * 60 + 5 = 245, and a lone 7 counts as minutes, 7 * 60 = 420. Text without a number
// gives "0", whereas an empty duration stays empty, so the two can be told apart.
void TestResultPage::runtimeLong_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("plain") << "4:05"
                           << "245";
    QTest::newRow("wrapped in a span") << "<span class=\"video-time\">4:05</span>"
                                       << "245";
    QTest::newRow("three parts read minutes and seconds only") << "1:02:03"
                                                               << "62";
    QTest::newRow("minutes only") << "7"
                                  << "420";
    QTest::newRow("not a number") << "live"
                                  << "0";
    QTest::newRow("empty") << ""
                           << "";
}

void TestResultPage::runtimeLong()
{
    QFETCH(QString, runtime);
    QFETCH(QString, seconds);
    QCOMPARE(GetRuntimeLong(runtime), seconds);
}

// The ampersand becomes %26 and then %2526, since the second pass encodes the percent sign. A
// space is a plus in the final text and is not encoded again.
void TestResultPage::titleForLink_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("ampersand and spaces") << "Rock & Roll"
                                          << "Rock+%2526+Roll";
    QTest::newRow("tags removed") << "<b>Bold</b> one"
                                  << "Bold+one";
    QTest::newRow("UTF-8, encoded twice") << "Café"
                                          << "Caf%25C3%25A9";
    QTest::newRow("quotes cannot leave the attribute") << "a\"b"
                                                       << "a%2522b";
}

void TestResultPage::titleForLink()
{
    QFETCH(QString, title);
    QFETCH(QString, encoded);
    QCOMPARE(EncodeTitleForLink(title), encoded);
    // The command parser decodes the parameter twice and gets the title back.
    QString plain = title;
    // EncodeTitleForLink drops tags before it encodes, so the round trip can only give back the
    // title without them: "Bold one" for the second row.
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QCOMPARE(PercentDecode(PercentDecode(encoded)), plain);
}

// The three result columns belong to EscapeHtml, EscapeHtmlKeepReferences and HtmlFragmentText, in
// that order. The first escapes every ampersand, the second leaves existing references alone, and
// the third also removes tags before doing the same.
void TestResultPage::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("keepingReferences");
    QTest::addColumn<QString>("fragmentText");
    QTest::newRow("markup") << "<script>x('1')</script>"
                            << "&lt;script&gt;x(&#39;1&#39;)&lt;/script&gt;"
                            << "&lt;script&gt;x(&#39;1&#39;)&lt;/script&gt;"
                            << "x(&#39;1&#39;)";
    // Named, decimal and hexadecimal references are all recognised. The lone ampersand before b is
    // not one, so it becomes &amp; in every column.
    QTest::newRow("references") << "a &amp; &lt;b&gt; &#39; &#x2F; & b"
                                << "a &amp;amp; &amp;lt;b&amp;gt; "
                                   "&amp;#39; &amp;#x2F; &amp; b"
                                << "a &amp; &lt;b&gt; &#39; &#x2F; &amp; b"
                                << "a &amp; &lt;b&gt; &#39; &#x2F; &amp; b";
    // Double quotes are escaped by all three functions, so the result cannot end a quoted
    // attribute it is placed in.
    QTest::newRow("attribute breakout") << "\" onmouseover=\"x"
                                        << "&quot; onmouseover=&quot;x"
                                        << "&quot; onmouseover=&quot;x"
                                        << "&quot; onmouseover=&quot;x";
    QTest::newRow("duration element") << "<span class=\"t\">4:05</span>"
                                      << "&lt;span class=&quot;t&quot;&gt;4:05&lt;/span&gt;"
                                      << "&lt;span class=&quot;t&quot;&gt;4:05&lt;/span&gt;"
                                      << "4:05";
}

void TestResultPage::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QString, keepingReferences);
    QFETCH(QString, fragmentText);
    QCOMPARE(EscapeHtml(text), escaped);
    QCOMPARE(EscapeHtmlKeepReferences(text), keepingReferences);
    QCOMPARE(HtmlFragmentText(text), fragmentText);
}

// Fields are read in the order identifier, title, duration, popularity. The first one missing ends
// the entry, but lines already added stay in the list.
void TestResultPage::parseVideoEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("lines");
    const QString full =
        QStringLiteral("id=\"abc\" t=\"Tom &amp;quot;&quot;Q&quot; &#39;x&#39; &amp; Jerry\" "
                       "d=\"<i>4:05</i>\" v=\"1,234,567\"");
    // &amp;quot; must come out as &quot;, not as a quote character, so &amp; has to be decoded
    // after &quot;. The duration keeps its tags at this stage, and 1,234,567 is stored as 60, the
    // same value as in the popularity rows.
    QTest::newRow("all four, entities decoded in order")
        << full
        << QStringList{"ID3=abc", "TITLE3=Tom &quot;\"Q\" 'x' & Jerry", "DURATION3=<i>4:05</i>",
                       "POPULARITY3=60"};
    QTest::newRow("no identifier: nothing") << "t=\"T\" d=\"1:00\"" << QStringList();
    QTest::newRow("no title: identifier only") << "id=\"abc\" d=\"1:00\"" << QStringList{"ID3=abc"};
    QTest::newRow("no duration: stops after the title")
        << "id=\"abc\" t=\"T\" d= v=\"5\"" << QStringList{"ID3=abc", "TITLE3=T"};
}

void TestResultPage::parseVideoEntry()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, lines);
    TSearchPatterns patterns;
    patterns.Id = QStringLiteral("id=\"([^\"]*)\"");
    // The title runs up to the quote followed by d=, which lets it contain anything in between.
    // That is why the row without a duration still carries a bare d=: the title must match while
    // the duration does not.
    patterns.Title = QStringLiteral("t=\"(.*)\" d=");
    patterns.Duration = QStringLiteral(" d=\"([^\"]*)\"");
    patterns.Popularity = QStringLiteral("v=\"([^\"]*)\"");
    const TSearchScraper scraper(patterns);
    TNameValueList list;
    // The number passed in becomes the suffix of every key, as in ID3 and TITLE3.
    scraper.ParseVideoEntry(entry, 3, list);
    QCOMPARE(list.Lines(), lines);
}

void TestResultPage::buildResultPage()
{
    const QString tpl = m_env.Root() + QStringLiteral("/probe.html");
    HermeticEnv::WriteFile(tpl, kProbeTemplate);
    TNameValueList list(QStringList{
        "SearchKeyURL=http://site/results?q=x", "Page=2", "SearchKey=<b>me</b>",
        // Entry 0: a hostile title and identifier; entry 1 has no title and
        // is left out but keeps its number; entry 2 shows; entry 3 has no
        // identifier, so entry 4 is never reached.
        "ID0=a1\"&ACTION=Download", "TITLE0=<script>alert(1)</script> &lt;b&gt;",
        "DURATION0=<span>4:05</span>", "POPULARITY0=4.7", "ID1=b2", "DURATION1=1:00", "POPULARITY1=50",
        "ID2=c3", "TITLE2=Third", "DURATION2=0:09", "POPULARITY2=99", "TITLE3=Lost", "DURATION3=1:00",
        "ID4=e5", "TITLE4=Never", "DURATION4=1:00", "POPULARITY4=10", "PAGE0=1", "PAGE1=2", "PAGE2=3\"><x>"});
    const std::optional<QString> html =
        BuildResultPage(list, 2, tpl, m_env.ProgramDir() + QStringLiteral("/"), TBuiltInAppStrings());
    QVERIFY(html.has_value());
    const QString expected = "key=&lt;b&gt;me&lt;/b&gt;\r\n"
                             "0|a1%22%26ACTION%3DDownload|&lt;script&gt;alert(1)&lt;/script&gt; &lt;b&gt;|"
                             "alert(1)+%2526lt%253Bb%2526gt%253B|4:05|245|47|downloadtab_white\r\n"
                             "2|c3|Third|Third|0:09|9|99|downloadtab_gray\r\n"
                             "[1/1/][//2][3%22%3E%3Cx%3E/3%22%3E%3Cx%3E/]\r\n";
    QCOMPARE(*html, expected);
    QCOMPARE(list.Value(QStringLiteral("VCOUNT")), QStringLiteral("3"));
}

void TestResultPage::missingTemplate()
{
    TNameValueList list;
    QVERIFY(!BuildResultPage(list, 1, m_env.Root() + QStringLiteral("/none.html"), QString(),
                             TBuiltInAppStrings())
                 .has_value());
}

// "Follow this list" is offered for one list's address, never for a
// search's words, several addresses or what is no web address.
void TestResultPage::followLink_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a list's address") << "http://127.0.0.1:47800/feed?list=mix" << true;
    QTest::newRow("https") << "https://example.org/playlist?list=PL1" << true;
    QTest::newRow("words") << "love songs" << false;
    QTest::newRow("two addresses") << "http://a.example/x http://b.example/y" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
}

void TestResultPage::followLink()
{
    QFETCH(QString, keyword);
    QFETCH(bool, offered);
    const QString tpl = m_env.Root() + QStringLiteral("/follow.html");
    HermeticEnv::WriteFile(tpl, "[<!-- begin block follow -->FOLLOW<!-- end block follow -->]");
    TNameValueList list(QStringList{QStringLiteral("SearchKey=") + keyword, "ID0=a1", "TITLE0=One",
                                    "DURATION0=1:00", "POPULARITY0=5"});
    const std::optional<QString> html = BuildResultPage(list, 1, tpl, QString(), TBuiltInAppStrings());
    QVERIFY(html.has_value());
    QCOMPARE(html->contains(QLatin1String("[FOLLOW]")), offered);
}

QTEST_GUILESS_MAIN(TestResultPage)
#include "tst_ResultPage.moc"
