// Category browsing as pure functions: the category list from the settings,
// the categories page ("More & Other" last), song entries and the song list
// page with its page links.
#include "AppStrings.h"
#include "CategoryPages.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTStrings.h"

#include <QtTest>

// Qt Test runs each slot once per row of its matching _data function and calls cleanup after each
// row. The settings are reached through GetSettings rather than a member, so categoriesPage writes
// to the same store the page code reads.
class TestCategoryPages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void categoriesPage_data();
    void categoriesPage();
    void keywordEntry_data();
    void keywordEntry();
    void answerReplacesEarlierSongs();
    void keywordListPage_data();
    void keywordListPage();

private:
    QString WriteTemplate(const QString& name, const QByteArray& text);
    // One environment serves all rows, so a template written by one row is still there when the
    // next row writes the same name.
    HermeticEnv m_env;
};

// The name is appended to the environment's root, so it must be relative. The returned full path
// is what the page builders take as their template.
QString TestCategoryPages::WriteTemplate(const QString& name, const QByteArray& text)
{
    const QString path = m_env.Root() + QLatin1Char('/') + name;
    HermeticEnv::WriteFile(path, text);
    return path;
}

// This lets go of the settings object, not of saved values: the history tests read theirs back
// after the same call. A c_2_name from a row with three names may therefore outlive it, and it is
// the new categories_count that keeps it out of a shorter row's list.
void TestCategoryPages::cleanup()
{
    FreeSettings();
}

// The expected text reads as number:name; for each entry. The number is the place in the settings,
// not on the page: with Pop, More/Other, Rock, the second entry shown is Rock with its own 2, and
// More/Other comes last with its 1.
void TestCategoryPages::categoriesPage_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    QTest::newRow("More/Other moves to the end with its own number")
        << QStringList{"Pop", "More/Other", "Rock"} << "0:Pop;2:Rock;1:More &amp; Other;";
    QTest::newRow("without More/Other the last entry still exists, number 0")
        << QStringList{"Pop", "Rock"} << "0:Pop;1:Rock;0:More &amp; Other;";
    QTest::newRow("no categories") << QStringList() << "0:More &amp; Other;";
    // Names are decoded first and escaped afterwards. In Hip+Hop/Rap the plus turns into a space
    // and the slash into " & ", which is then written as &amp;. R%26B becomes R&B, and %C3%A9 is
    // the two UTF-8 bytes of é.
    QTest::newRow("percent-encoded names, slash shown as ampersand")
        << QStringList{"Hip+Hop/Rap", "R%26B", "Caf%C3%A9"}
        << "0:Hip Hop &amp; Rap;1:R&amp;B;2:Café;0:More &amp; Other;";
    // zz is not a hexadecimal number, so 50%zz stays whole instead of losing characters.
    QTest::newRow("markup in a name is text; bad encoding is shown as written")
        << QStringList{"<b>x", "50%zz"} << "0:&lt;b&gt;x;1:50%zz;0:More &amp; Other;";
}

void TestCategoryPages::categoriesPage()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    TKTSettings* settings = GetSettings();
    settings->SetSettingInteger("categories_count", int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        settings->SetSettingstring(QStringLiteral("c_%1_name").arg(i), names[i]);
        settings->SetSettingstring(QStringLiteral("c_%1_url").arg(i),
                                   QStringLiteral("http://site/c?g=%1").arg(i));
    }
    TNameValueList list;
    BuildCategoryList(list);
    QCOMPARE(list.Value("categories_count"), QString::number(names.size()));
    if (!names.isEmpty()) {
        QCOMPARE(list.Value("0_name"), names[0]);
        QCOMPARE(list.Value(QStringLiteral("%1_url").arg(names.size() - 1)),
                 QStringLiteral("http://site/c?g=%1").arg(names.size() - 1));
    }
    const QString tpl = WriteTemplate(
        "cats.html", "<!-- begin block categories -->{ID}:{CATEGORY_NAME};<!-- end block categories -->");
    const std::optional<QString> html =
        BuildCategoriesPage(list, tpl, m_env.ProgramDir(), TBuiltInAppStrings());
    QVERIFY(html.has_value());
    QCOMPARE(*html, expected + QStringLiteral("\r\n"));
}

// A song needs both a title and an artist. An empty line column means that the entry must be
// refused.
void TestCategoryPages::keywordEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("line"); // empty: no song
    QTest::newRow("title and artist") << "<t>Summer Love</t><a>The Lanterns</a>"
                                      << "KEYWORD_4=Summer Love - The Lanterns";
    QTest::newRow("entities decoded") << "<t>Rock &amp; Roll &quot;Tonight&quot;</t><a>Don&#39;t</a>"
                                      << "KEYWORD_4=Rock & Roll \"Tonight\" - Don't";
    // A captured space differs from an empty capture: here the song is kept and the " - " is
    // dropped, while the empty artist further down refuses the entry.
    QTest::newRow("artist a single space: title alone") << "<t>Quiet Harbor</t><a> </a>"
                                                        << "KEYWORD_4=Quiet Harbor";
    QTest::newRow("placeholder row") << "<t>__title__</t><a>__artist__</a>"
                                     << "";
    QTest::newRow("empty title") << "<t></t><a>x</a>"
                                 << "";
    QTest::newRow("empty artist") << "<t>x</t><a></a>"
                                  << "";
    QTest::newRow("no artist") << "<t>x</t>"
                               << "";
    QTest::newRow("no title") << "<a>x</a>"
                              << "";
}

// The entries carry no row tags because ParseAnswer is what cuts an answer into rows. The number 4
// passed in shows up again in the key KEYWORD_4.
void TestCategoryPages::keywordEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, line);
    const TCategoryScraper scraper({"<row>(.*)</row>", "<t>([^<]*)</t>", "<a>([^<]*)</a>"});
    TNameValueList list;
    QCOMPARE(scraper.ParseKeywordEntry(entry, 4, list), !line.isEmpty());
    // A refused entry must also leave the list untouched, not just return false.
    QCOMPARE(list.Lines(), line.isEmpty() ? QStringList() : QStringList{line});
}

// The second answer has fewer songs than the first, so comparing the whole list shows that
// KEYWORD_1 is gone and the category lines have survived. The placeholder row uses up no number:
// Three becomes KEYWORD_0 and the count is 1.
void TestCategoryPages::answerReplacesEarlierSongs()
{
    const TCategoryScraper scraper({"<row>(.*)</row>", "<t>([^<]*)</t>", "<a>([^<]*)</a>"});
    TNameValueList list(QStringList{"categories_count=1", "0_name=Pop", "0_url=http://x"});
    // The second row contains a line break, so the dot in the row pattern has to match one. The
    // next answer puts two rows on one line, where a longest match would swallow both as a single
    // row.
    QVERIFY(scraper.ParseAnswer("<row><t>One</t><a>A</a></row>\n<row><t>Two</t>\n<a>B</a></row>", list));
    QCOMPARE(list.Value("KEYWORD_COUNT"), QStringLiteral("2"));
    QVERIFY(scraper.ParseAnswer("<row><t>__title__</t><a>x</a></row><row><t>Three</t><a>C</a></row>", list));
    QCOMPARE(list.Lines(), (QStringList{"categories_count=1", "0_name=Pop", "0_url=http://x",
                                        "KEYWORD_0=Three - C", "KEYWORD_COUNT=1"}));
}

void TestCategoryPages::keywordListPage_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("pager");
    // arg() replaces every %1, so one call fills both the address and the visible number.
    // CATEGORYID=1 has to agree with the CategoryID set in keywordListPage.
    const QString link = "<a href=\"xmd:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=%1\">%1</a>";
    QTest::newRow("three pages, second shown")
        << 3 << 2 << QString("[" + link.arg(1) + "][<b>2</b>][" + link.arg(3) + "]");
    QTest::newRow("one page: no page links") << 1 << 1 << "";
    QTest::newRow("two pages, first shown") << 2 << 1 << QString("[<b>1</b>][" + link.arg(2) + "]");
}

void TestCategoryPages::keywordListPage()
{
    QFETCH(int, pages);
    QFETCH(int, current);
    QFETCH(QString, pager);
    const QString tpl =
        WriteTemplate("songs.html", "{TITLE}\n<!-- begin block keywords -->{KEYWORD}|{KEYWORDTITLE};"
                                    "<!-- end block keywords -->\n<!-- begin block pages -->[{PAGE}]"
                                    "<!-- end block pages -->");
    const TNameValueList list(QStringList{"categories_count=2", "0_name=Pop", "1_name=R&B/Soul",
                                          "KEYWORD_0=Café & Co - Zoë", "KEYWORD_1=<b>x</b> &lt;y&gt;",
                                          "KEYWORD_COUNT=2"});
    TKeywordListPage page;
    page.CategoryID = 1;
    page.CategoryPage = current;
    page.Pages = pages;
    page.TitleSuffix = " - Top <Songs>";
    const std::optional<QString> html = BuildKeywordListPage(list, page, tpl, TBuiltInAppStrings());
    QVERIFY(html.has_value());
    QCOMPARE(*html, "R&amp;B/Soul - Top &lt;Songs&gt;\r\n"
                    "Caf%C3%A9+%26+Co+-+Zo%C3%AB|Café &amp; Co - Zoë;"
                    "%3Cb%3Ex%3C%2Fb%3E+%26lt%3By%26gt%3B|&lt;b&gt;x&lt;/b&gt; &lt;y&gt;;\r\n" +
                        pager + "\r\n");
}

QTEST_GUILESS_MAIN(TestCategoryPages)
#include "tst_CategoryPages.moc"
