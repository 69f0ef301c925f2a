// Whole searches and category browses against a real tunewell-sitesim over
// the real fetcher, rendered with the program's own templates.
#include "BrowseDoubles.h"
#include "CategoryBrowser.h"
#include "DoSearch.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "ResultPage.h"
#include "SearchHistory.h"
#include "SiteSim.h"
#include "VideoSearch.h"
#include "uMDDef.h"

#include <QDir>
#include <QtTest>

namespace {

// Milliseconds. This is an upper limit, since the QTRY macros return as soon as their condition
// holds.
constexpr int kAnswerTimeout = 20000;

// One result row as read back from the rendered page, with its members in the order of the capture
// groups in Rows.
struct TRow
{
    QString Class;
    int Id = -1;
    QString Title; // as written in the page
    QString Time;
    int Popularity = -1;
    QString PlayLink;
};

// Reads the result rows out of the page text. The dot also matches line breaks because a row spans
// several lines. A row lacking one of the pieces would let the match run on into the next row, so
// the pattern has to follow the template's markup.
QList<TRow> Rows(const QString& html)
{
    static const QRegularExpression row(
        QStringLiteral(
            "<li class=\"row (\\w+)\" id=\"row(\\d+)\">.*?<span class=\"title\" "
            "title=\"[^\"]*\">(.*?)</span>\\s*"
            "<span class=\"time\">(.*?)</span>.*?width: (\\d+)%.*?<a class=\"btn play\" href=\"([^\"]*)\""),
        QRegularExpression::DotMatchesEverythingOption);
    QList<TRow> rows;
    // Aggregate initialisation depends on position: reordering the members of TRow or the groups
    // of the pattern means changing both.
    for (const QRegularExpressionMatch& m : row.globalMatch(html)) {
        rows.append({m.captured(1), m.captured(2).toInt(), m.captured(3), m.captured(4),
                     m.captured(5).toInt(), m.captured(6)});
    }
    return rows;
}

// "1,[2],3": page links as numbers, the current page in brackets.
QString Pager(const QString& html)
{
    // An entry carries a link and a bold element side by side, with the unused one empty. A filled
    // bold part marks the current page.
    static const QRegularExpression page(
        QStringLiteral("<a class=\"page\" href=\"xmd:ACTION=FlipPage&amp;PAGE=(\\d*)\">(\\d*)</a><b "
                       "class=\"current\">(\\d*)</b>"));
    QStringList pages;
    for (const QRegularExpressionMatch& m : page.globalMatch(html))
        pages.append(m.captured(3).isEmpty() ? m.captured(1)
                                             : QString(QLatin1Char('[') + m.captured(3) + QLatin1Char(']')));
    return pages.join(QLatin1Char(','));
}

// Joins the encoded keyword of each song link and its visible text with a bar, so that one string
// comparison checks both. The text stays HTML-escaped.
QStringList Songs(const QString& html)
{
    static const QRegularExpression song(
        QStringLiteral("<li><a href=\"xmd:ACTION=Search&amp;KEYWORD=([^\"]*)\" title=\"Search for this "
                       "song\"><span>(.*?)</span>"));
    QStringList songs;
    for (const QRegularExpressionMatch& m : song.globalMatch(html))
        songs.append(m.captured(1) + QLatin1Char('|') + m.captured(2));
    return songs;
}

// Qt's toHtmlEscaped leaves apostrophes alone, so they are replaced here. This has to come second,
// or the ampersand of &#39; would itself be escaped.
QString Escaped(const QString& title)
{
    return title.toHtmlEscaped().replace(QLatin1String("'"), QLatin1String("&#39;"));
}

} // namespace

// Runs each search from DoSearch through the network to the recorded page. The site starts once,
// while settings, recorders and search objects are renewed for each test. Answers arrive through
// the event loop, so tests check immediate effects right after the call and wait with a QTRY macro
// for the page.
class TestBrowseSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchShowsEntries();
    void titlesAndPopularity_data();
    void titlesAndPopularity();
    void hostileTitleIsInert();
    void secondPageAndPageZero();
    void utf8KeywordWithSpaces();
    void advancedSearchAndHistory();
    void refusedSearches_data();
    void refusedSearches();
    void thirdEntryWithoutIdEndsTheList();
    void entryWithoutTitleKeepsItsNumber();
    void failedSearchOffersRetry();
    void newerSearchReplacesOutstanding();
    void addressGoneWhenTheAnswerComes();
    void answersWithoutMatches();

    void categoriesPage();
    void categorySongsAndPages();
    void categoryArtistSpaceAndFailures();

private:
    void ApplySiteSettings();
    QList<TSiteSim::TSong> LoveSongs() const;

    // Declared first, so it is constructed before the other members and destroyed after them.
    HermeticEnv m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_catalogue;
    QString m_programDir;

    // The search objects work on these recorders by reference, so they must outlive them. They are
    // therefore plain members declared ahead of the pointers.
    TRecordingView m_view;
    TRecordingKeywordBox m_box;
    TRecordingMessages m_messages;
    TBuiltInAppStrings m_strings;
    std::unique_ptr<TCurrentInfo> m_info;
    std::unique_ptr<TVideoSearch> m_search;
    std::unique_ptr<TSearchHistory> m_history;
    std::unique_ptr<TSearchContext> m_context;
};

// Runs once, before the first init. It copies the templates into the hermetic program directory
// and starts the site, whose address ApplySiteSettings needs.
void TestBrowseSite::initTestCase()
{
    // The trailing separator matters because "res" is appended directly to this string.
    m_programDir = IncludeBackslash(m_env.ProgramDir());
    const QDir res(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/res"));
    QVERIFY(QDir().mkpath(m_programDir + QStringLiteral("res")));
    // QFile::copy doesn't overwrite, so a file already present at the target makes this check
    // fail.
    for (const QString& name : res.entryList({QStringLiteral("*.html")}, QDir::Files))
        QVERIFY(QFile::copy(res.filePath(name), m_programDir + QStringLiteral("res/") + name));
    QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
    m_catalogue = TSiteSim::Catalogue();
    QVERIFY(!m_catalogue.isEmpty());
}

void TestBrowseSite::ApplySiteSettings()
{
    // The demo site's profile, moved to this site's port, in the user layer of
    // the hermetic store.
    TNameValueList constants;
    constants.SetText(TSiteSim::DemoProfile());
    static const QRegularExpression used(
        QStringLiteral("^(SearchKeyURL|DownloadURL|Pattern\\..*|categories_count|c_.*)$"));
    TKTSettings* settings = GetSettings();
    int applied = 0;
    for (int i = 0; i < constants.Count(); ++i) {
        if (used.match(constants.Name(i)).hasMatch()) {
            settings->SetSettingstring(constants.Name(i), m_site.Rebase(constants.ValueFromIndex(i)));
            ++applied;
        }
    }
    QVERIFY(applied >= 20);
}

// Runs before every test and every data row. The recorders are emptied by assignment, which keeps
// their addresses, and the objects are then built in order of dependence.
void TestBrowseSite::init()
{
    ApplySiteSettings();
    m_view = {};
    m_box = {};
    m_messages = {};
    // Messages raised through TCurrentInfo reach the same recorder as those from the search
    // context, so Keys shows both in call order.
    m_info = std::make_unique<TCurrentInfo>([this](const QString& key) { m_messages.ShowMessage(key); });
    m_search = std::make_unique<TVideoSearch>(*m_info, m_view, m_strings, m_programDir);
    m_history = std::make_unique<TSearchHistory>();
    m_context = std::make_unique<TSearchContext>(
        TSearchContext{*m_info, *m_search, m_view, m_box, m_messages, m_strings, *m_history});
}

// Takes the objects down in an order that releases each user before what it was built from: the
// context first, m_info last.
void TestBrowseSite::cleanup()
{
    m_context.reset();
    m_search.reset();
    // Empties the history while its object still exists, so that no keyword remains for tests such
    // as refusedSearches, which expect an empty list.
    m_history->ClearKeyword();
    m_history.reset();
    m_info.reset();
}

// Works out locally what a search for "love" should find: songs with the word in title or artist,
// in any case and in catalogue order. Tests index into this list, so love[10] is the first entry
// of page 2.
QList<TSiteSim::TSong> TestBrowseSite::LoveSongs() const
{
    QList<TSiteSim::TSong> songs;
    for (const TSiteSim::TSong& s : m_catalogue) {
        if (QString(s.Title + QLatin1Char(' ') + s.Artist)
                .contains(QLatin1String("love"), Qt::CaseInsensitive))
            songs.append(s);
    }
    return songs;
}

void TestBrowseSite::searchShowsEntries()
{
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 1));
    // From here to the address check, everything must hold as soon as DoSearch returns, since the
    // answer can't be handled before the event loop runs.
    QCOMPARE(m_view.Loading, 1);
    QCOMPARE(m_view.Active, QList<TCenterPage>{TCenterPage::Result});
    QCOMPARE(m_box.Text, QStringLiteral("love"));
    QCOMPARE(m_box.Loads, 1);
    QCOMPARE(m_history->LoadKeywords(), QStringList{QStringLiteral("love")});
    QCOMPARE(m_info->Keyword, QStringLiteral("love"));
    QCOMPARE(m_info->Page, 1);
    QCOMPARE(m_info->PID, -1);
    QCOMPARE(m_search->Fetcher().URL(), m_site.Url("/results?search_type=videos&search_query=love&page=1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);

    const QList<TSiteSim::TSong> love = LoveSongs();
    // The test needs a full first page of ten and at least one more match, or the pager would not
    // show [1],2.
    QVERIFY(love.size() > 10);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    QCOMPARE(rows.size(), 10);
    const TNameValueList& list = *m_search->SearchResult();
    for (int i = 0; i < rows.size(); ++i) {
        const TSiteSim::TSong& song = love[i];
        QCOMPARE(rows[i].Id, i);
        // The row colour alternates, starting with white at index 0.
        QCOMPARE(rows[i].Class,
                 i % 2 == 0 ? QStringLiteral("downloadtab_white") : QStringLiteral("downloadtab_gray"));
        QCOMPARE(list.Value(QStringLiteral("ID%1").arg(i)), song.Id);
        // Minutes are not padded but seconds take two digits: 245 seconds read 4:05.
        QCOMPARE(rows[i].Time,
                 QStringLiteral("%1:%2").arg(song.Seconds / 60).arg(song.Seconds % 60, 2, 10, QChar('0')));
        // The title is encoded for the link first and HTML-escaped afterwards, because the
        // finished link sits inside an attribute. The ampersands between the parameters are
        // escaped for the same reason.
        QCOMPARE(rows[i].PlayLink,
                 QStringLiteral("xmd:ACTION=Play&amp;ID=%1&amp;TITLE=%2&amp;LONG=%3&amp;PID=%4")
                     .arg(song.Id, Escaped(EncodeTitleForLink(list.Value(QStringLiteral("TITLE%1").arg(i)))))
                     .arg(song.Seconds)
                     .arg(i));
        QVERIFY(rows[i].Popularity >= 10 && rows[i].Popularity <= 100);
    }
    QCOMPARE(list.Value("VCOUNT"), QStringLiteral("10"));
    QCOMPARE(list.Value("SearchKey"), QStringLiteral("love"));
    QCOMPARE(list.Value("Page"), QStringLiteral("1"));
    QCOMPARE(Pager(m_view.ResultPages[0]), QStringLiteral("[1],2"));
    QVERIFY(m_view.ResultPages[0].contains(QStringLiteral("Results for <span>love</span>")));
    QVERIFY(m_messages.Keys.isEmpty());
}

void TestBrowseSite::titlesAndPopularity_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("title"); // the list's TITLE0
    // The two bounds are equal where the song has a view count, which fixes the popularity. The
    // song without one may land anywhere from 40 to 48.
    QTest::addColumn<int>("popularityLow");
    QTest::addColumn<int>("popularityHigh");
    QTest::newRow("view count 1,234,567") << "Morning Light"
                                          << "Morning Light" << 60 << 60;
    // The keyword leaves out the ampersand and still has to find the title.
    QTest::newRow("ampersand") << "rock roll tonight"
                               << "Rock & Roll Tonight" << 63 << 63;
    QTest::newRow("apostrophes") << "believin"
                                 << "Don't Stop Believin' in Love" << 46 << 46;
    QTest::newRow("double quotes") << "quoted memories"
                                   << "\"Quoted\" Love Memories" << 38 << 38;
    QTest::newRow("no view count: 40 to 48") << "paper planes"
                                             << "Paper Love Planes" << 40 << 48;
    QTest::newRow("non-ASCII") << "Ночь"
                               << "Ночь и любовь" << 56 << 56;
}

void TestBrowseSite::titlesAndPopularity()
{
    QFETCH(QString, keyword);
    QFETCH(QString, title);
    QFETCH(int, popularityLow);
    QFETCH(int, popularityHigh);
    QVERIFY(DoSearch(*m_context, keyword, 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const TNameValueList& list = *m_search->SearchResult();
    // The list keeps the title as readable text; escaping shows only in the page row checked
    // below.
    QCOMPARE(list.Value("TITLE0"), title);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    // A single hit guarantees that TITLE0 and the first row speak of the same song.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Title, Escaped(title));
    QVERIFY2(rows[0].Popularity >= popularityLow && rows[0].Popularity <= popularityHigh,
             qPrintable(QString::number(rows[0].Popularity)));
    // A result that fits on one page has no pager entries, not even the current page.
    QCOMPARE(Pager(m_view.ResultPages[0]), QString());
}

void TestBrowseSite::hostileTitleIsInert()
{
    QVERIFY(DoSearch(*m_context, QStringLiteral("Evil Markup"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QString& html = m_view.ResultPages[0];
    // The site escaped the markup; the page shows it as text and adds nothing.
    QCOMPARE(m_search->SearchResult()->Value("TITLE0"),
             QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &lt;script&gt;alert('x')&lt;/script&gt; Love"));
    const QList<TRow> rows = Rows(html);
    QCOMPARE(rows.size(), 1);
    // The entities appear exactly once escaped: &lt; has not grown into &amp;lt;, and the
    // apostrophes, plain in the list, have become &#39;.
    QCOMPARE(rows[0].Title,
             QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; Love"));
    QVERIFY(!html.contains(QStringLiteral("<b>Bold")));
    QVERIFY(!html.contains(QStringLiteral("alert('x')")));
    QCOMPARE(html.count(QStringLiteral("<script>")), 1); // the template's own
}

// Covers the start of a later page and the handling of page number 0.
void TestBrowseSite::secondPageAndPageZero()
{
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 2));
    QCOMPARE(m_search->Fetcher().URL(), m_site.Url("/results?search_type=videos&search_query=love&page=2"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QList<TSiteSim::TSong> love = LoveSongs();
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    // Holds as long as the catalogue has at most 20 matches, so that page 2 takes all that are
    // left after the first ten.
    QCOMPARE(rows.size(), int(love.size()) - 10);
    // Entry numbers restart on each page, so ID0 is now the eleventh match.
    QCOMPARE(m_search->SearchResult()->Value("ID0"), love[10].Id);
    QCOMPARE(Pager(m_view.ResultPages[0]), QStringLiteral("1,[2]"));

    // Calls ShowSearch directly. Page 0 is treated as page 1, in the address as well as in the
    // list.
    m_search->ShowSearch(QStringLiteral("love"), 0);
    QCOMPARE(m_search->Fetcher().URL(), m_site.Url("/results?search_type=videos&search_query=love&page=1"));
    // Read before the answer arrives, so Page is set when the search starts and not when the
    // result is parsed.
    QCOMPARE(m_search->SearchResult()->Value("Page"), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 2, kAnswerTimeout);
}

void TestBrowseSite::utf8KeywordWithSpaces()
{
    QVERIFY(DoSearch(*m_context, QStringLiteral("Über den"), 1));
    // The keyword travels as UTF-8: Ü becomes the bytes C3 9C, written %C3%9C, and the space
    // becomes a plus sign.
    QCOMPARE(m_search->Fetcher().URL(),
             m_site.Url("/results?search_type=videos&search_query=%C3%9Cber+den&page=1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Title, QStringLiteral("Über den Wolken"));
    QVERIFY(m_view.ResultPages[0].contains(QStringLiteral("Results for <span>Über den</span>")));
}

void TestBrowseSite::advancedSearchAndHistory()
{
    // With no field filled in, the search is refused with a message before the loading page
    // appears.
    QVERIFY(!AdvancedSearch(*m_context, {}));
    QCOMPARE(m_messages.Keys, QStringList{"MsgBox.NoEnterAdvKeywords"});
    QCOMPARE(m_view.Loading, 0);

    TAdvancedSearchFields fields;
    fields.Artist = QStringLiteral("Grüne");
    fields.Album = QStringLiteral("Welle");
    // Each filled field adds its text and one space, which leaves a trailing space. That space
    // stays in the keyword and ends the query in the address as a plus sign.
    QCOMPARE(AdvancedSearchQuery(fields), QStringLiteral("Grüne Welle "));
    QVERIFY(AdvancedSearch(*m_context, fields));
    QCOMPARE(m_info->Keyword, QStringLiteral("Grüne Welle "));
    // The prefix goes to the keyword box and the history, but not into the keyword or the address.
    QCOMPARE(m_box.Text, QStringLiteral("Advance Search:Grüne Welle "));
    QCOMPARE(m_search->Fetcher().URL(),
             m_site.Url("/results?search_type=videos&search_query=Gr%C3%BCne+Welle+&page=1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    QCOMPARE(Rows(m_view.ResultPages[0]).size(), 1);
    QCOMPARE(m_history->LoadKeywords(), QStringList{"Advance Search:Grüne Welle "});

    // Another page of the same results repeats the search without the prefix.
    QVERIFY(DoSearch(*m_context, m_info->Keyword, 2));
    // The newest entry comes first. The two texts differ by the prefix, so the history keeps them
    // both.
    QCOMPARE(m_history->LoadKeywords(), (QStringList{"Grüne Welle ", "Advance Search:Grüne Welle "}));

    fields = {};
    fields.Title = QStringLiteral("Neon");
    fields.EditionIndex = 3;
    fields.EditionText = QStringLiteral("remix edition");
    // The edition contributes its text and not its index.
    QCOMPARE(AdvancedSearchQuery(fields), QStringLiteral("Neon remix edition "));
}

void TestBrowseSite::refusedSearches_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("clearAddress");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << false << "MsgBox.NoEnterKeyword";
    // The box's hint text counts as no input and gives the same message as an empty keyword.
    QTest::newRow("the hint text") << "Title/Artist/Album" << false << "MsgBox.NoEnterKeyword";
    QTest::newRow("no search address yet") << "love" << true << "MsgBox.InfoGetting";
}

void TestBrowseSite::refusedSearches()
{
    QFETCH(QString, keyword);
    QFETCH(bool, clearAddress);
    QFETCH(QString, message);
    // Cleared after init has filled the settings and built the search object, so the address must
    // be read when a search starts.
    if (clearAddress)
        GetSettings()->SetSettingstring(QStringLiteral("SearchKeyURL"), QString());
    QVERIFY(!DoSearch(*m_context, keyword, 1));
    // A refusal leaves one message and nothing else: no loading page, no text in the box, no
    // history entry and no request.
    QCOMPARE(m_messages.Keys, QStringList{message});
    QCOMPARE(m_view.Loading, 0);
    QVERIFY(m_box.Text.isEmpty());
    QVERIFY(m_history->LoadKeywords().isEmpty());
    QVERIFY(!m_search->Fetcher().Busy());
}

void TestBrowseSite::thirdEntryWithoutIdEndsTheList()
{
    const QList<TSiteSim::TSong> love = LoveSongs();
    // The lookahead makes the pattern skip the id of the third match, so entry 2 is parsed without
    // an id while its neighbours keep theirs.
    GetSettings()->SetSettingstring(
        QStringLiteral("Pattern.id"),
        QStringLiteral("data-video-id=\"(?!%1)([A-Za-z0-9_-]{11})\"").arg(love[2].Id));
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    // The list ends at the first entry without an id: entries 0 and 1 are shown and VCOUNT drops
    // to 2.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(m_search->SearchResult()->Value("VCOUNT"), QStringLiteral("2"));
    QCOMPARE(m_search->SearchResult()->Value("ID3"), love[3].Id); // parsed, never shown
}

void TestBrowseSite::entryWithoutTitleKeepsItsNumber()
{
    const QList<TSiteSim::TSong> love = LoveSongs();
    // Here the lookahead rejects titles that begin with "A Very Long", so one entry keeps its id
    // but gets no title.
    GetSettings()->SetSettingstring(
        QStringLiteral("Pattern.title"),
        QStringLiteral("<a class=\"title-link\"[^>]*>(?!A Very Long)([^<]*)</a>"));
    // Checks the premise that the third match is the one the pattern rejects; a changed catalogue
    // would fail here first.
    QCOMPARE(love[2].Title.left(11), QStringLiteral("A Very Long"));
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    // Of ten entries, number 2 is left out and the others keep their numbers, so the third visible
    // row is entry 3.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[1].Id, 1);
    QCOMPARE(rows[2].Id, 3);
    QVERIFY(rows[2].PlayLink.endsWith(QStringLiteral("&amp;PID=3")));
    // The colour follows the position among visible rows and not the entry number: entry 3 stands
    // third and is white.
    QCOMPARE(rows[2].Class, QStringLiteral("downloadtab_white"));
    QCOMPARE(rows[3].Class, QStringLiteral("downloadtab_gray"));
    // A missing title hides the row without lowering the count, unlike a missing id.
    QCOMPARE(m_search->SearchResult()->Value("VCOUNT"), QStringLiteral("10"));
}

void TestBrowseSite::failedSearchOffersRetry()
{
    // The keyword is appended to the end of this address, so search_query has to remain the last
    // parameter.
    GetSettings()->SetSettingstring(QStringLiteral("SearchKeyURL"),
                                    m_site.Url("/results?fault=reset&search_query="));
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 3));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    // The error page links back to the page that was asked for, here 3 and not 1.
    QVERIFY(m_view.ResultPages[0].contains(QStringLiteral("href=\"xmd:ACTION=FlipPage&amp;PAGE=3\"")));
    QVERIFY(Rows(m_view.ResultPages[0]).isEmpty());
}

void TestBrowseSite::newerSearchReplacesOutstanding()
{
    // Every answer stalls half-way, so the first is still on its way when the second search starts.
    GetSettings()->SetSettingstring(QStringLiteral("SearchKeyURL"),
                                    m_site.Url("/results?fault=stall&delay=1500&search_query="));
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 1));
    // Confirms that the first request is still open; otherwise the second search would have
    // nothing to replace.
    QVERIFY(m_search->Fetcher().Busy());
    QVERIFY(DoSearch(*m_context, QStringLiteral("neon skyline"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    const QList<TRow> rows = Rows(m_view.ResultPages[0]);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Title, QStringLiteral("Neon Skyline"));
    // The wait exceeds the stall of 1500 ms, so a late answer to the first search would have added
    // a second page by now.
    QTest::qWait(2500); // long enough for an abandoned answer to have arrived
    QCOMPARE(m_view.ResultPages.size(), 1);
}

void TestBrowseSite::addressGoneWhenTheAnswerComes()
{
    GetSettings()->SetSettingstring(QStringLiteral("SearchKeyURL"),
                                    m_site.Url("/results?fault=stall&delay=500&search_query="));
    QVERIFY(DoSearch(*m_context, QStringLiteral("love"), 1));
    // Removes the address while the request is under way. It is looked up again when the answer
    // arrives, and its absence leads to a message in place of a result page.
    GetSettings()->SetSettingstring(QStringLiteral("SearchKeyURL"), QString());
    // Waits for the fetcher to finish, since no result page will come to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(!m_search->Fetcher().Busy(), kAnswerTimeout);
    QCOMPARE(m_messages.Keys, QStringList{"MsgBox.InfoGetting"});
    QVERIFY(m_view.ResultPages.isEmpty()); // the loading page stays
}

void TestBrowseSite::answersWithoutMatches()
{
    QVERIFY(DoSearch(*m_context, QStringLiteral("zzzz nothing"), 1));
    // An empty result is still rendered as a page, with no rows, no pager and a count of 0.
    QTRY_COMPARE_WITH_TIMEOUT(m_view.ResultPages.size(), 1, kAnswerTimeout);
    QVERIFY(Rows(m_view.ResultPages[0]).isEmpty());
    QCOMPARE(Pager(m_view.ResultPages[0]), QString());
    QCOMPARE(m_search->SearchResult()->Value("VCOUNT"), QStringLiteral("0"));

    // Must be set before the category is opened, because the address is read from the settings.
    GetSettings()->SetSettingstring(QStringLiteral("c_2_url"), m_site.Url("/charts?genre=none"));
    TCategoryBrowser browser(m_view, m_strings, m_programDir);
    browser.OpenCategory(QStringLiteral("2"), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.CategoryPages.size(), 1, kAnswerTimeout);
    QVERIFY(Songs(m_view.CategoryPages[0]).isEmpty());
    QCOMPARE(browser.CategoryResult()->Value("KEYWORD_COUNT"), QStringLiteral("0"));
    // Unlike the search result, an empty category page still shows its current page number.
    QVERIFY(m_view.CategoryPages[0].contains(QStringLiteral("<span><b>1</b></span>")));
}

void TestBrowseSite::categoriesPage()
{
    TCategoryBrowser browser(m_view, m_strings, m_programDir);
    browser.ShowCategory();
    QCOMPARE(m_view.Active, QList<TCenterPage>{TCenterPage::Category});
    // The categories page comes from the settings alone, so it is there without waiting for an
    // answer.
    QCOMPARE(m_view.CategoryPages.size(), 1);
    static const QRegularExpression cat(QStringLiteral(
        "<a class=\"cat\" id=\"cat(\\d+)\" href=\"xmd:ACTION=Categories&amp;CATEGORYID=(\\d+)\">"
        "<svg.*?</svg><span>(.*?)</span></a>"));
    QStringList shown;
    for (const QRegularExpressionMatch& m : cat.globalMatch(m_view.CategoryPages[0])) {
        // The element id and the link must name the same category, or a click would open a
        // different one.
        QCOMPARE(m.captured(1), m.captured(2));
        shown.append(m.captured(2) + QLatin1Char(':') + m.captured(3));
    }
    // The names are compared as they stand in the HTML, hence the escaped ampersand in the last
    // one.
    QCOMPARE(shown, (QStringList{"0:Pop", "1:Rock", "2:Electronic", "3:World", "4:More &amp; Other"}));
    QCOMPARE(browser.CategoryResult()->Value("4_url"), m_site.Url("/charts?genre=other"));
}

void TestBrowseSite::categorySongsAndPages()
{
    QStringList pop;
    for (const TSiteSim::TSong& s : m_catalogue) {
        if (s.Genre == QLatin1String("pop"))
            pop.append(s.Title + QStringLiteral(" - ") + s.Artist);
    }
    // A page holds six songs, so more than six are needed for a second page to exist.
    QVERIFY(pop.size() > 6);
    TCategoryBrowser browser(m_view, m_strings, m_programDir);
    browser.ShowCategory();
    // An empty page number means page 1, as the address below confirms.
    browser.OpenCategory(QStringLiteral("0"), QString());
    QCOMPARE(m_view.CategoryLoading, 1);
    QCOMPARE(browser.CategoryID(), 0);
    QCOMPARE(browser.CategoryPage(), 1);
    QCOMPARE(browser.Fetcher().URL(), m_site.Url("/charts?genre=pop&p=1"));
    // ShowCategory has already added the categories page at index 0, so the songs arrive as the
    // second page.
    QTRY_COMPARE_WITH_TIMEOUT(m_view.CategoryPages.size(), 2, kAnswerTimeout);
    QString page = m_view.CategoryPages[1];
    QStringList expected;
    // The same text appears twice in an entry: percent-encoded as the link's keyword and
    // HTML-escaped as the visible name.
    for (int i = 0; i < 6; ++i)
        expected.append(PercentEncode(pop[i]) + QLatin1Char('|') + Escaped(pop[i]));
    QCOMPARE(Songs(page), expected);
    // A leftover placeholder would mean that the title was not filled in.
    QVERIFY(!page.contains(QStringLiteral("__title__")));
    QVERIFY(page.contains(QStringLiteral("<h1>Pop - Top Songs</h1>")));
    QVERIFY(page.contains(QStringLiteral("<span><b>1</b></span>")));
    // This link has plain ampersands, whereas the category and song links use &amp;, so the
    // comparison has to keep them.
    QVERIFY(page.contains(
        QStringLiteral("<span><a href=\"xmd:ACTION=Categories&CATEGORYID=0&CATEGORYPAGE=2\">2</a></span>")));
    QCOMPARE(browser.CategoryResult()->Value("KEYWORD_COUNT"), QStringLiteral("6"));

    browser.OpenCategory(QStringLiteral("0"), QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.CategoryPages.size(), 3, kAnswerTimeout);
    page = m_view.CategoryPages[2];
    expected.clear();
    // Page 2 continues at the seventh song and takes all the rest, which holds for up to twelve
    // pop songs.
    for (int i = 6; i < pop.size(); ++i)
        expected.append(PercentEncode(pop[i]) + QLatin1Char('|') + Escaped(pop[i]));
    QCOMPARE(Songs(page), expected);
    QCOMPARE(browser.CategoryResult()->Value("KEYWORD_COUNT"), QString::number(pop.size() - 6));
    // The index just past the last song must be empty. With eight pop songs, page 2 fills
    // KEYWORD_0 and KEYWORD_1, and KEYWORD_2 must not survive from page 1.
    QVERIFY(browser.CategoryResult()->Value(QStringLiteral("KEYWORD_%1").arg(pop.size() - 6)).isEmpty());
    QVERIFY(page.contains(QStringLiteral("<b>2</b>")));
}

void TestBrowseSite::categoryArtistSpaceAndFailures()
{
    TCategoryBrowser browser(m_view, m_strings, m_programDir);
    // A command before the categories page was ever shown still finds its address.
    browser.OpenCategory(QStringLiteral("4"), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.CategoryPages.size(), 1, kAnswerTimeout);
    const QStringList songs = Songs(m_view.CategoryPages[0]);
    // This entry is a single name without the " - " part that joins title and artist, and its
    // space becomes a plus sign in the link.
    QVERIFY2(songs.contains(QStringLiteral("Quiet+Harbor|Quiet Harbor")), qPrintable(songs.join('\n')));
    QVERIFY(m_view.CategoryPages[0].contains(QStringLiteral("<h1>More/Other - Top Songs</h1>")));

    // No category has the number 9, so the retry page appears at once and no request is started,
    // which the Busy check confirms.
    browser.OpenCategory(QStringLiteral("9"), QStringLiteral("1"));
    QCOMPARE(m_view.CategoryPages.size(), 2);
    QVERIFY(m_view.CategoryPages[1].contains(
        QStringLiteral("href=\"xmd:ACTION=Categories&amp;CATEGORYID=9&amp;CATEGORYPAGE=1\"")));
    QVERIFY(!browser.Fetcher().Busy());

    GetSettings()->SetSettingstring(QStringLiteral("c_1_url"), m_site.Url("/charts?fault=reset&genre=rock"));
    // Adds the categories page as the third recorded page, so the failure page below is the
    // fourth, at index 3.
    browser.ShowCategory();
    browser.OpenCategory(QStringLiteral("1"), QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view.CategoryPages.size(), 4, kAnswerTimeout);
    // The retry link keeps both the category and the page that failed.
    QVERIFY(m_view.CategoryPages[3].contains(
        QStringLiteral("href=\"xmd:ACTION=Categories&amp;CATEGORYID=1&amp;CATEGORYPAGE=2\"")));
}

// Runs under QCoreApplication, so the tests need no display; the event loop it provides is what
// delivers the fetcher's answers.
QTEST_GUILESS_MAIN(TestBrowseSite)
#include "tst_BrowseSite.moc"
