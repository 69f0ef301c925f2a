// The command links of the program's pages as the window receives them: the
// table of addresses and the records and current state they produce.
#include "MenuCommand.h"
#include "PageCommand.h"
#include "StatusInfo.h"
#include "uMDDef.h"

#include <QtTest>

// Checks three pieces of page logic without a window: ParsePageCommand on command links,
// GetMenuCommand on menu rows, and the back step of TStatusInfo. The table-driven tests work in
// pairs: a slot ending in _data fills rows, and Qt Test runs its partner once per row.
// ParsePageCommand returns a command and may also change the TCurrentInfo passed to it, so the
// parsing tests check both. Their records are created inside the test slot, so no state passes
// from one row to the next.
Q_DECLARE_METATYPE(TPageCommandKind)

class TestPageCommand : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds the table by this name plus the _data suffix; renaming only one of the pair
    // would leave parse without its rows.
    void parse_data();
    void parse();
    void commandsOnlyForTheirScheme_data();
    void commandsOnlyForTheirScheme();
    void categoryCommands();
    void menuRows_data();
    void menuRows();
    void statusHistory();
};

void TestPageCommand::parse_data()
{
    // Values in each row must follow this column order, and QFETCH must ask for the same type. The
    // enum is therefore stored as an int, while plain literals become QString.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pid");
    // Only the Play rows move it: Play stores its PID, or 0 when the link has none, and the other
    // actions leave -1.
    QTest::addColumn<int>("currentPid");  // TCurrentInfo.PID afterwards (starts at -1)
    QTest::addColumn<QString>("keyword"); // TCurrentInfo.Keyword afterwards (starts "love")

    // The title is percent-decoded twice: %2520 becomes %20, then a space.
    QTest::newRow("scheme, names and action in any case")
        << "XMD:action=play&id=abc&title=Hello%2520World&long=245&pid=3" << int(UA_PLAY) << "abc"
        << "Hello World" << 245 << 0 << 3 << 3 << "love";
    // Entities come after both decodings: %2526amp%253B becomes %26amp%3B, then &amp;, then a
    // plain ampersand. PID=2 reaches the record, but a download leaves the current PID at -1.
    QTest::newRow("download with entities in the twice-encoded title")
        << "xmd:ACTION=Download&ID=x1&TITLE=Rock%2520%2526amp%253B%2520Roll%2520%2526quot%253Bhi%2526quot%"
           "253B"
           "&LONG=61&PID=2&PAGE=4"
        << int(UA_DOWNLOAD) << "x1"
        << "Rock & Roll \"hi\"" << 61 << 4 << 2 << -1 << "love";
    // %25C3%25A9 becomes %C3%A9, and only the second pass yields the two UTF-8 bytes of é.
    QTest::newRow("utf-8 title survives both decodings")
        << "xmd:ACTION=Play&ID=u&TITLE=Caf%25C3%25A9%2520%25E2%2599%25AB&PID=0" << int(UA_PLAY) << "u"
        << QString::fromUtf8("Café ♫") << 0 << 0 << 0 << 0 << "love";
    // %2525 becomes %25, then a lone percent sign, which must come through as text.
    QTest::newRow("a title decoded once keeps its percent sign")
        << "xmd:ACTION=Play&ID=p&TITLE=100%2525%2520sure&PID=1" << int(UA_PLAY) << "p"
        << "100% sure" << 0 << 0 << 1 << 1 << "love";
    // 4:05 gives 0 and not 4, so a number's leading digits are not enough.
    QTest::newRow("numbers that are not numbers read 0")
        << "xmd:ACTION=Play&ID=n&LONG=4:05&PID=x" << int(UA_PLAY) << "n"
        << "" << 0 << 0 << 0 << 0 << "love";
    QTest::newRow("flip page repeats the current keyword")
        << "xmd:ACTION=FlipPage&PAGE=3" << int(UA_FLIPPAGE) << ""
        << "" << 0 << 3 << 0 << -1 << "love";
    // Unlike the title, the keyword is decoded once: %C3%A9 is already é after one pass. The
    // result replaces "love" in the current state.
    QTest::newRow("search keyword as utf-8, plus as space")
        << "xmd:ACTION=Search&KEYWORD=Caf%C3%A9+Tacuba" << int(UA_SEARCH) << ""
        << "" << 0 << 0 << 0 << -1 << QString::fromUtf8("Café Tacuba");
    // The link still counts as a command, and its id and page are filled in as usual.
    QTest::newRow("unknown action is dispatched as none")
        << "xmd:ACTION=Dance&ID=z&PAGE=2" << int(UA_NONE) << "z"
        << "" << 0 << 2 << 0 << -1 << "love";
    QTest::newRow("no action at all") << "xmd:ID=z" << int(UA_NONE) << "z"
                                      << "" << 0 << 0 << 0 << -1 << "love";
    // %zz has no hex digits and %4 is cut short; the PID after them is still read.
    QTest::newRow("bad percent-encoding drops that value only")
        << "xmd:ACTION=Play&ID=ok&TITLE=%zz&LONG=%4&PID=1" << int(UA_PLAY) << "ok"
        << "" << 0 << 0 << 1 << 1 << "love";
    QTest::newRow("a dropped value does not replace an earlier one")
        << "xmd:ACTION=Play&ID=first&ID=%g1" << int(UA_PLAY) << "first"
        << "" << 0 << 0 << 0 << 0 << "love";
    QTest::newRow("the later of two names wins, names in any case")
        << "xmd:ACTION=Play&ID=a&id=b" << int(UA_PLAY) << "b"
        << "" << 0 << 0 << 0 << 0 << "love";
    // PID= reads 0 like a missing one, and Play still stores that 0 over the initial -1.
    QTest::newRow("an empty value is absent") << "xmd:ACTION=Play&ID=&PID=" << int(UA_PLAY) << ""
                                              << "" << 0 << 0 << 0 << 0 << "love";
    // Without the cut, the first name would read player?ACTION and the action would be lost.
    QTest::newRow("everything up to the question mark goes")
        << "xmd:player?ACTION=Play&ID=q&PID=7" << int(UA_PLAY) << "q"
        << "" << 0 << 0 << 7 << 7 << "love";
    // The two decodings give &amp;quot; and one entity pass gives &quot;. A second pass would
    // wrongly turn it into a quotation mark.
    QTest::newRow("an html-escaped title is decoded once only")
        << "xmd:ACTION=Play&ID=e&TITLE=%2526amp%253Bquot%253B" << int(UA_PLAY) << "e"
        << "&quot;" << 0 << 0 << 0 << 0 << "love";
}

void TestPageCommand::parse()
{
    QFETCH(QString, address);
    QFETCH(int, action);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(int, length);
    QFETCH(int, page);
    QFETCH(int, pid);
    QFETCH(int, currentPid);
    QFETCH(QString, keyword);

    TCurrentInfo current;
    current.Keyword = QStringLiteral("love");
    const TPageCommand command = ParsePageCommand(address, current);
    QCOMPARE(command.Kind, TPageCommandKind::Dispatch);
    const TUrlInfo& info = command.Info;
    QCOMPARE(int(info.Action), action);
    QCOMPARE(info.Id, id);
    QCOMPARE(info.Title, title);
    QCOMPARE(info.Long, length);
    QCOMPARE(info.Page, page);
    QCOMPARE(info.PId, pid);
    QCOMPARE(current.PID, currentPid);
    QCOMPARE(current.Keyword, keyword);
    // The record carries the keyword as it stands after parsing: the new one for a search, the
    // earlier one for the other rows.
    QCOMPARE(info.SC_Key, keyword);
    // The download side fills the rest.
    QVERIFY(info.SavePath.isEmpty() && info.TempPath.isEmpty() && info.Artist.isEmpty() && info.Bitrate == 0);
}

void TestPageCommand::commandsOnlyForTheirScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("web page") << "http://127.0.0.1/?ACTION=Play&ID=x";
    QTest::newRow("local file") << "file:///tmp/xmd:ACTION=Play";
    QTest::newRow("scheme inside") << "about:blank#xmd:ACTION=Play";
    QTest::newRow("framework scheme") << "dorn:ACTION=Play";
    QTest::newRow("empty") << "";
}

void TestPageCommand::commandsOnlyForTheirScheme()
{
    QFETCH(QString, address);
    TCurrentInfo current;
    const TPageCommand command = ParsePageCommand(address, current);
    QCOMPARE(command.Kind, TPageCommandKind::NotCommand);
    // A refused address must leave the current state alone, even where its text contains
    // ACTION=Play.
    QCOMPARE(current.PID, -1);
}

void TestPageCommand::categoryCommands()
{
    // One record serves all three commands, so the keyword check at the end covers them together.
    TCurrentInfo current;
    current.Keyword = QStringLiteral("kept");
    TPageCommand command =
        ParsePageCommand(QStringLiteral("xmd:ACTION=Categories&CATEGORYID=2&CATEGORYPAGE=3"), current);
    QCOMPARE(command.Kind, TPageCommandKind::OpenCategory);
    QCOMPARE(command.CategoryId, QString("2"));
    QCOMPARE(command.CategoryPage, QString("3"));

    // The id goes on as text: the category list is looked up by it.
    command = ParsePageCommand(QStringLiteral("xmd:action=CATEGORIES&categoryid=x"), current);
    QCOMPARE(command.Kind, TPageCommandKind::OpenCategory);
    QCOMPARE(command.CategoryId, QString("x"));
    QVERIFY(command.CategoryPage.isEmpty());

    // Category and Categories are separate actions: this one gives ShowCategory, the longer one
    // OpenCategory.
    command = ParsePageCommand(QStringLiteral("xmd:ACTION=Category"), current);
    QCOMPARE(command.Kind, TPageCommandKind::ShowCategory);
    QCOMPARE(current.Keyword, QString("kept"));
}

void TestPageCommand::menuRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("command");
    const QStringList english{"MP3 Search", "Advanced Search", "Hot Songs", "Categories", "Support"};
    QTest::newRow("search") << english << "MP3 Search" << int(KMenuSearch);
    QTest::newRow("advanced") << english << "Advanced Search" << int(KMenuAdvSearch);
    QTest::newRow("hot songs") << english << "Hot Songs" << int(KMenuHotSongs);
    QTest::newRow("categories") << english << "Categories" << int(KMenuCategory);
    QTest::newRow("support is 5") << english << "Support" << int(KMenuSupport);
    // Matching is exact, so the lower-case text is not found and falls back to the search.
    QTest::newRow("case counts") << english << "hot songs" << int(KMenuSearch);
    QTest::newRow("unknown text is the search") << english << "Elsewhere" << int(KMenuSearch);
    const QStringList german{"MP3-Suche", "Erweiterte Suche", "Beliebte Lieder", "Kategorien", "Hilfe"};
    // The command comes from the row's position, not its wording: the fourth row is the categories
    // in either language.
    QTest::newRow("translated rows by position") << german << "Kategorien" << int(KMenuCategory);
    // B stands second and third; the third position, hot songs, is the one returned.
    QTest::newRow("same texts: the later row wins")
        << QStringList{"A", "B", "B", "C", "D"} << "B" << int(KMenuHotSongs);
}

void TestPageCommand::menuRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    QFETCH(int, command);
    QCOMPARE(GetMenuCommand(rows, text), command);
}

void TestPageCommand::statusHistory()
{
    TStatusInfo status;
    status.SetStatusInfo(QStringLiteral("Ready"));
    status.SetStatusInfo(QStringLiteral("A"));
    status.SetStatusInfo(QStringLiteral("B"));
    // Setting B kept A as the text to go back to, so this restores A.
    status.SetBackInfo();
    QCOMPARE(status.StatusInfo, QString("A"));
    // Only one step is remembered: a second return stays on A and does not reach Ready.
    status.SetBackInfo();
    QCOMPARE(status.StatusInfo, QString("A"));
    QCOMPARE(status.BackInfo, QString("A"));
}

// Runs on a core application, so no display is needed. The moc include below it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPageCommand)
#include "tst_PageCommand.moc"
