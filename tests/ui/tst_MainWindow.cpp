// The real main window under a virtual display, against a real
// tunewell-sitesim: searches from the keyword box and the page's own links,
// the advanced search, categories, the hot songs page (whose script cannot
// issue commands, while a click can), closing and exiting, the download list
// panel, and a language switch over run-time texts.
#include "AppStrings.h"
#include "CenterView.h"
#include "DownloadListView.h"
#include "DownloadSession.h"
#include "ExtractorSetup.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTAboutForm.h"
#include "KTEngine.h"
#include "KTMsgDlg.h"
#include "KTSettings.h"

#include "KTEngineFlags.h"
#include "KTWebPage.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PageSkin.h"
#include "PageWords.h"
#include "PlayerFrame.h"
#include "PrepareDownloadDialog.h"
#include "RecordingPreviewPlayer.h"
#include "SearchFrame.h"
#include "SiteSim.h"
#include "StatusForm.h"
#include "WebClick.h"
#include <QRegularExpression>
#include <QScopeGuard>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <memory>

#include <unistd.h>

namespace {

// Milliseconds allowed for anything that waits on a page load. The QTRY macros poll and go on as
// soon as their condition holds, so the 30 seconds are spent in full only by a test that fails.
constexpr int kPageTimeout = 30000;

// The page's current HTML, as the browser holds it now.
QString Html(QWebEngineView* view)
{
    // toHtml answers through a callback that runs from the event loop, so the function keeps the
    // loop turning until done is set. After 10 seconds without an answer it logs a warning and
    // returns an empty string, which a caller polling with QTRY_VERIFY sees as "not there yet" and
    // asks again.
    QString html;
    bool done = false;
    view->page()->toHtml([&](const QString& text) {
        html = text;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("the page did not answer");
    return html;
}

// Runs the code in the page and returns the value of its last expression, waiting for the callback
// the way Html() does. No answer, or a script that ends in undefined, gives an invalid QVariant,
// which the callers' toString(), toInt() and toBool() turn into "", 0 and false.
QVariant Js(QWebEngineView* view, const QString& code)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(code, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("the page did not answer");
    return result;
}

// Recursive copy of the plain files and subfolders. The target folder is made first because
// QFile::copy creates no folders; it also refuses to overwrite, so a file already at the target
// keeps its content. Hidden entries are not listed and so not copied.
void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), to + QLatin1Char('/') + name);
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        CopyFolder(source.filePath(name), to + QLatin1Char('/') + name);
}

// Every text a person can see in a form, by the control and property that shows it.
QMap<QString, QString> VisibleTexts(QWidget* root)
{
    // Keys have the form objectName.what, for example "actExit.text", and do not depend on the
    // language, so germanWalkFindsNoEnglish can compare two walks key by key. Two objects with the
    // same name and property share a key, and the later one replaces the earlier.
    QMap<QString, QString> texts;
    const auto add = [&](const QObject* object, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.insert(object->objectName() + QLatin1Char('.') + what, text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // isVisibleTo(root) asks whether the widget would show if root did, so dialogs that were
        // built but never shown can be walked too. Menus are hidden until they pop up and are let
        // through whatever their state.
        if (w != root && !w->isVisibleTo(root) && !qobject_cast<QMenu*>(w))
            continue;
        // A widget without a name has no key that could be found again in the second walk. Names
        // starting with qt_ belong to Qt's own inner widgets, such as the viewport of a scroll
        // area.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (w->isWindow())
            add(w, "windowTitle", w->windowTitle());
        add(w, "toolTip", w->toolTip());
        // These kinds exclude each other, hence the else chain. The checks after it stand alone
        // because a widget can match several: a QListWidget is also a QAbstractItemView and gives
        // both row and column keys.
        if (auto* label = qobject_cast<QLabel*>(w))
            add(w, "text", label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(w, "text", button->text());
        else if (auto* menu = qobject_cast<QMenu*>(w))
            add(w, "title", menu->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(w, "placeholder", edit->placeholderText());
        // The items of an editable box are left out because they can be the user's own entries:
        // cbKeyword lists past searches there, and those are not to be translated.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                add(w, QStringLiteral("item%1").arg(i), combo->itemText(i));
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(w, QStringLiteral("tab%1").arg(i), tabs->tabText(i));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                add(w, QStringLiteral("row%1").arg(i), list->item(i)->text());
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
            for (int i = 0; i < view->model()->columnCount(); ++i)
                add(w, QStringLiteral("column%1").arg(i),
                    view->model()->headerData(i, Qt::Horizontal).toString());
    }
    // Actions are no widgets, so the walk above does not meet them. They are taken whether or not
    // a menu shows them at the moment.
    for (QAction* action : root->findChildren<QAction*>()) {
        if (action->objectName().isEmpty() || action->isSeparator())
            continue;
        add(action, "text", action->text());
        add(action, "toolTip", action->toolTip());
    }
    return texts;
}

// The built-in English words alone, whatever language the program shows.
class TEnglishWords : public IAppStrings
{
public:
    QString GetAppString(const QString& key) const override { return BuiltInAppString(key); }
};

// The phrases a page template of the program shows in English, markers left out.
QStringList TemplatePhrases(const QString& file)
{
    QString html = FillPageWords(QString::fromUtf8(HermeticEnv::ReadFile(file)), TEnglishWords());
    html.remove(
        QRegularExpression("<(script|style)[^>]*>.*?</\\1>", QRegularExpression::DotMatchesEverythingOption));
    html.remove(QRegularExpression("<!--.*?-->", QRegularExpression::DotMatchesEverythingOption));
    QStringList phrases;
    const auto take = [&](QString text) {
        text.remove(QRegularExpression("\\{[A-Z_]+\\}"));
        text.replace("&#8592;", QString(QChar(0x2190))).replace("&hellip;", QString(QChar(0x2026)));
        text.replace("&amp;", "&");
        text = text.simplified();
        if (text.contains(QRegularExpression("[A-Za-z]{2,}")))
            phrases.append(text);
    };
    for (const auto& m : QRegularExpression("title=\"([^\"]*)\"").globalMatch(html))
        take(m.captured(1));
    html.remove(QRegularExpression("<head>.*?</head>", QRegularExpression::DotMatchesEverythingOption));
    for (const auto& m : QRegularExpression(">([^<>]+)<").globalMatch(html))
        take(m.captured(1));
    return phrases;
}

// What a page shows: its text pieces and tool tips (an embedded page's own title shows nowhere).
QStringList PageTexts(QWebEngineView* view)
{
    // The tree walker visits the text nodes below body, and the script returns their trimmed
    // contents and the title attributes as one array, which arrives here as a list of QVariant.
    // simplified() then folds inner white space as TemplatePhrases() does; without it a line break
    // inside a sentence would hide a match.
    const QVariant texts =
        Js(view, "(function(){var out=[];"
                 "var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);"
                 "while(w.nextNode()){var t=w.currentNode.textContent.trim();if(t)out.push(t);}"
                 "document.querySelectorAll('[title]').forEach(function(e){"
                 "out.push(e.getAttribute('title'));});return out;})()");
    QStringList out;
    for (const QVariant& text : texts.toList())
        out.append(text.toString().simplified());
    return out;
}

// The English phrases of a template still found on a page.
QStringList EnglishOnPage(const QStringList& pageTexts, const QStringList& phrases, const QStringList& same)
{
    // A phrase counts as found when a page text equals it or begins with it and a space. The
    // second case covers texts whose marker was filled in: a template text "Results for {KEYWORD}"
    // is reduced to "Results for" and still matches "Results for love", whereas a phrase "Next"
    // does not match "Nextdoor".
    QStringList found;
    for (const QString& text : pageTexts)
        for (const QString& phrase : phrases)
            if (!same.contains(phrase) && (text == phrase || text.startsWith(phrase + QLatin1Char(' '))))
                found.append(phrase);
    found.removeDuplicates();
    return found;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchFromTheKeywordBoxAndPageLinks();
    void bigResultPageAppears();
    void readOnlySettingsFolderIsToldAndAsked();
    void advancedSearchForm();
    void categoryAndItsSong();
    void hotSongsAndPageKeys();
    void realSiteListsThroughTheExtractor();
    void hotPageScriptCannotCommand();
    void pageViewsMadeWhenNeeded_data();
    void pageViewsMadeWhenNeeded();
    void closeKeepsRunningExitEnds();
    void downloadListChoiceIsKept();
    void extractorTooOldSaidOnce();
    void languageSwitchKeepsRunTimeTexts();
    void windowRules();
    void clearEntryThenEscapeSearchesNothing();
    void oneClickOneCommand();
    void refusedLinksOnLinesOfTheirOwn();
    void statusLineFollowsTheLanguage_data();
    void statusLineFollowsTheLanguage();
    void germanWalkFindsNoEnglish();
    void skinReachesThePages();
    void keyboard();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void keywordHintHasRoom_data();
    void keywordHintHasRoom();
    void spaceIsUsed_data();
    void spaceIsUsed();

private:
    std::unique_ptr<TfrmMain> NewWindow();
    void ClickMenuRow(TfrmMain& frm, int row);
    void WaitForWelcome(TfrmMain& frm);

    TSiteSim m_site;
    QList<TSiteSim::TSong> m_catalogue;
    std::unique_ptr<HermeticEnv> m_env;
    // Texts of the message boxes the program wanted to show, in order. The list grows through a
    // test and is emptied only by init(), so tests compare its total size.
    QStringList m_messages;
    // The button reported for the next message box. It is read when the box is asked for, not when
    // the window is made, so a test can change it between two commands.
    int m_answer = mrOk;
};

// A failure here makes Qt Test skip the test functions altogether. The check for an empty
// catalogue matters because several tests take m_catalogue.first() without looking.
void TestMainWindow::initTestCase()
{
    QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
    m_catalogue = TSiteSim::Catalogue();
    QVERIFY(!m_catalogue.isEmpty());
}

void TestMainWindow::init()
{
    m_env = std::make_unique<HermeticEnv>();
    const QString program = m_env->ProgramDir();
    CopyFolder(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data"), program);
    // The shipped constants and the demo profile, moved to this test's site.
    QVERIFY(m_site.WriteProgramConstants(program));
    InitSettings(QString(), program);
    m_messages.clear();
    m_answer = mrOk;
}

// Runs after a failed test as well. The window is a local of the test function and has been
// destroyed by now. The application's style sheet would outlive it and colour the next test, so it
// is cleared here, and the settings are released before the environment whose folder they were
// given.
void TestMainWindow::cleanup()
{
    qApp->setStyleSheet(QString());
    FreeSettings();
    m_env.reset();
}

// The window is returned hidden; WaitForWelcome() shows it. Settings a test wants to be in force
// from the start, such as URL.HomeURL, must be changed before this call.
std::unique_ptr<TfrmMain> TestMainWindow::NewWindow()
{
    auto frm = std::make_unique<TfrmMain>();
    // Answers message boxes in code. A real one would run its own event loop and hold the test
    // until somebody clicked.
    frm->Engine()->MessageDialogOverride = [this](const QString& text, bool& ticked) {
        ticked = false;
        m_messages.append(text);
        return m_answer;
    };
    return frm;
}

// The common start of the tests. The window must be active, or the key presses and focus checks
// that follow would not reach it. The address is checked before the text because it can change
// while the document is still incomplete. "Welcome to" is the English wording, so a test switches
// the language only after this call.
void TestMainWindow::WaitForWelcome(TfrmMain& frm)
{
    frm.show();
    frm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    QWebEngineView* wbMain = frm.CenterView()->wbMain();
    QTRY_COMPARE_WITH_TIMEOUT(wbMain->url().fileName(), QString("welcome.html"), kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("Welcome to"), kPageTimeout);
}

// Clicks a row as a user would; visualItemRect() is in viewport coordinates, so the click goes to
// the viewport and not to the list. Row numbers are not page numbers: row 1 opens ActivePage 3
// (advanced search), row 2 opens 1 (hot songs), row 3 opens 2 (categories), and row 4 opens an
// address outside the window.
void TestMainWindow::ClickMenuRow(TfrmMain& frm, int row)
{
    auto* list = frm.findChild<QListWidget*>("lstMenu");
    QVERIFY(list);
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
}

void TestMainWindow::searchFromTheKeywordBoxAndPageLinks()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    QWebEngineView* wbMain = frm->CenterView()->wbMain();
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    QVERIFY(box);
    QCOMPARE(box->currentText(), QString("Title/Artist/Album"));
    // The grey style sheet is what marks the text as a hint. Once the user enters the box or
    // types, both the hint and the style must be gone, or typed words would look like a hint.
    QVERIFY(box->lineEdit()->styleSheet().contains("#808080"));

    // Entering the box takes the hint away; Enter searches.
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    QTRY_COMPARE(box->currentText(), QString());
    QVERIFY(box->lineEdit()->styleSheet().isEmpty());
    // The answer pauses half way, so that the loading page has its time.
    GetSettings()->SetSettingstring(
        "SearchKeyURL", m_site.Url("/results?search_type=videos&fault=stall&delay=3000&search_query="));
    QTest::keyClicks(box->lineEdit(), "love");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // The loading page is only a passing state, so its address and title are polled together while
    // the simulator holds back the rest of its answer.
    QTRY_VERIFY_WITH_TIMEOUT(wbMain->url().path().endsWith("res/loading.html") &&
                                 Html(wbMain).contains("<title>Loading"),
                             kPageTimeout);
    // The element row0 is the first result row. Its presence is the sign used throughout these
    // tests that a result page has arrived and is filled.
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    const QString first = Html(wbMain);
    QVERIFY(first.contains("<span>love</span>"));
    QVERIFY(first.contains("<b class=\"current\">1</b>"));
    QCOMPARE(frm->CurrentInfo().Keyword, QString("love"));
    QCOMPARE(frm->CurrentInfo().Page, 1);
    // The search was also put at the head of the keyword history.
    QCOMPARE(box->itemText(0), QString("love"));
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());

    // The page's own link to page 2.
    const QString row0 = Js(wbMain, "document.querySelector('#row0 .title').textContent").toString();
    // The selector's $= means "ends with", so PAGE=20 and PAGE=12 are not taken for page 2. A
    // click made by script is enough here, on a result page the program builds; on the hot songs
    // page such a click is refused and ClickElement() is needed.
    QVERIFY(Js(wbMain, "!!document.querySelector('a.page[href$=\"PAGE=2\"]')").toBool());
    Js(wbMain, "document.querySelector('a.page[href$=\"PAGE=2\"]').click()");
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("<b class=\"current\">2</b>"), kPageTimeout);
    QCOMPARE(frm->CurrentInfo().Page, 2);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    // Compared with the title kept from page 1. The page number alone would also change if the
    // same songs were listed again.
    QVERIFY(Js(wbMain, "document.querySelector('#row0 .title').textContent").toString() != row0);

    // Play goes to the player with the song's title and marks the row. What the
    // window tells its player is recorded here; the strip itself has its own tests.
    TRecordingPreviewPlayer player;
    frm->SetPreviewPlayer(&player);
    const QString title = Js(wbMain, "document.querySelector('#row1 .title').textContent").toString();
    const QString href = Js(wbMain, "document.querySelector('#row1 a.play').getAttribute('href')").toString();
    // Takes what follows "ID=" up to the next ampersand: from "ID=abc&X=1" it takes "abc".
    const QString id = QRegularExpression("ID=([^&]+)").match(href).captured(1);
    QVERIFY(!id.isEmpty());
    Js(wbMain, "document.querySelector('#row1 a.play').click()");
    // GetFlv is awaited first because it comes after the calls that set the display. Once it is
    // recorded, the first three entries can be compared exactly: stop the old song, show the new
    // title, show the waiting state.
    QTRY_VERIFY_WITH_TIMEOUT(player.Calls.contains("GetFlv(" + id + ")"), kPageTimeout);
    QCOMPARE(player.Calls.mid(0, 3),
             QStringList({"SetFlashVar(callbackvar,Stop,)", "SetFlashVar(callbackvar,Title," + title + ")",
                          "SetFlashVar(callbackvar,Wait,)"}));
    // Rows count from 0, so the click in #row1 gives PID 1.
    QCOMPARE(frm->CurrentInfo().PID, 1);
    QCOMPARE(frm->CurrentInfo().URLInfo.Id, id);
    QTRY_VERIFY(Js(wbMain, "document.querySelector('#row1').classList.contains('playing')").toBool());
    // The page stayed where it was.
    QVERIFY(Html(wbMain).contains("<b class=\"current\">2</b>"));
}

// Two thousand dropped links make a page of several MB, past what a view
// takes straight: it still appears whole, its links still command, and the
// next page (a small one) replaces it.
void TestMainWindow::bigResultPageAppears()
{
    const QString program = m_env->Root() + "/links.sh";
    HermeticEnv::WriteFile(program, "#!/bin/sh\n"
                                    "while [ \"$1\" != -- ]; do shift; done; shift\n"
                                    "for a; do printf '{\"title\": \"Song %s\", \"webpage_url\": \"%s\"}\\n' "
                                    "\"${a##*/}\" \"$a\"; done\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GetSettings()->SetSettingstring("Extractor.Command", program);
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    QWebEngineView* wbMain = frm->CenterView()->wbMain();
    QStringList links;
    for (int i = 0; i < 2000; ++i)
        links.append(QStringLiteral("http://links.example/v/%1").arg(i));
    QVERIFY(frm->OpenLinks(links.join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(Js(wbMain, "document.querySelectorAll('li.row').length").toInt(), 2000,
                              kPageTimeout);
    QCOMPARE(Js(wbMain, "document.querySelector('#row1999 .title').textContent").toString(),
             QString("Song 1999"));
    // Relative addresses still resolve in the program's res/ folder.
    QCOMPARE(Js(wbMain, "document.baseURI").toString(),
             QUrl::fromLocalFile(m_env->ProgramDir() + "/res/").toString());

    TRecordingPreviewPlayer player;
    frm->SetPreviewPlayer(&player);
    Js(wbMain, "document.querySelector('#row1999 a.play').click()");
    QTRY_VERIFY_WITH_TIMEOUT(player.Calls.contains("SetFlashVar(callbackvar,Title,Song 1999)"), kPageTimeout);

    const QString bigPage = wbMain->url().toLocalFile();
    QVERIFY(QFileInfo::exists(bigPage));
    QVERIFY(frm->OpenLinks(links.first()));
    QTRY_COMPARE_WITH_TIMEOUT(Js(wbMain, "document.querySelectorAll('li.row').length").toInt(), 1,
                              kPageTimeout);
    QVERIFY(!QFileInfo::exists(bigPage));
    frm->SetPreviewPlayer(nullptr);
}

// The all-users folder turned read-only: the window starts with its
// settings, says why changes are not kept, and moves to a folder of the
// person's own only when they agree, taking the settings along.
void TestMainWindow::readOnlySettingsFolderIsToldAndAsked()
{
    if (::getuid() != 0)
        QSKIP("a read-only mount needs root");
    QVERIFY(GetSettings()->AllUser());
    GetSettings()->SetSettingstring("Where", "shared");
    const QString shared = GetSettings()->UserDataPathAllUsers().chopped(1);
    const QString own = GetSettings()->UserDataPathCurrentUser();
    FreeSettings();
    QCOMPARE(QProcess::execute("mount", {"--bind", shared, shared}), 0);
    const auto unmount = qScopeGuard([&shared] { QProcess::execute("umount", {"-l", shared}); });
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,bind,ro", shared}), 0);
    InitSettings(QString(), m_env->ProgramDir());
    m_answer = mrYes;
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    QCOMPARE(GetSettings()->GetSettingString("Where"), QString("shared"));
    // Asked first, before the download list (which cannot be saved there either).
    QVERIFY(!m_messages.isEmpty());
    QVERIFY2(m_messages[0].contains(shared) &&
                 m_messages[0].contains(QString::fromLocal8Bit(std::strerror(EROFS))),
             qPrintable(m_messages[0]));
    QVERIFY(HermeticEnv::ReadFile(own + "UserFlag.ini").contains("AllUsers=0"));
    QVERIFY(HermeticEnv::ReadFile(own + "setting.dat").contains("Where=shared"));
}

void TestMainWindow::advancedSearchForm()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    ClickMenuRow(*frm, 1);
    // Page 3 is the advanced form. pnlNormal belongs to the results page and is hidden while the
    // form is open; it has to come back once a search starts.
    QCOMPARE(view->ActivePage(), 3);
    QVERIFY(!frm->findChild<QWidget*>("pnlNormal")->isVisible());

    // An empty form is refused.
    QTest::mouseClick(view->findChild<QPushButton*>("btnAdvSearch"), Qt::LeftButton);
    // The override records the message during the click itself, so no waiting is needed. The form
    // must stay open after the refusal.
    QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QStringLiteral(" | "))));
    QVERIFY(m_messages.first().startsWith("Please enter one of Artist"));
    QCOMPARE(view->ActivePage(), 3);

    // The artist comes from the simulator's own catalogue, so the search is certain to have a song
    // to find, and its title can be looked for on the result page.
    const QString artist = m_catalogue.first().Artist;
    auto* edtArtist = view->findChild<QLineEdit*>("edtArtist");
    QTest::keyClicks(edtArtist, artist);
    QTest::keyClick(edtArtist, Qt::Key_Return);
    QCOMPARE(view->ActivePage(), 0);
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());
    // The keyword keeps a space after the artist while the other fields are empty: an artist "Abc"
    // gives the keyword "Abc " and the box text "Advance Search:Abc ". Both comparisons include
    // that trailing space.
    QCOMPARE(frm->CurrentInfo().Keyword, artist + " ");
    QCOMPARE(frm->findChild<QComboBox*>("cbKeyword")->currentText(), "Advance Search:" + artist + " ");
    QTRY_VERIFY_WITH_TIMEOUT(Html(view->wbMain()).contains("id=\"row0\""), kPageTimeout);
    // Html() returns page source, in which "&" and "<" of a title are written as entities, so the
    // expected title is escaped as well.
    QVERIFY(Html(view->wbMain()).contains(m_catalogue.first().Title.toHtmlEscaped()));
}

// Follows two steps on one view: the category list, then the songs of the chosen category, both
// shown in wbCategory. Only the click on a song leaves it and starts a search on the results page.
void TestMainWindow::categoryAndItsSong()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    ClickMenuRow(*frm, 3);
    QCOMPARE(view->ActivePage(), 2);
    QWebEngineView* wbCategory = view->wbCategory();
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbCategory).contains("id=\"cat0\""), kPageTimeout);

    Js(wbCategory, "document.querySelector('#cat0').click()");
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbCategory).contains("ACTION=Search"), kPageTimeout);
    // The element cat0 stands for category 0. The program must have kept the number and not only
    // changed the page.
    QCOMPARE(view->Categories().CategoryID(), 0);
    // Read before the click, because the click moves on to the results page and the text is what
    // Keyword is then compared with.
    const QString song =
        Js(wbCategory, "document.querySelector('a[href*=\"ACTION=Search\"] span').textContent").toString();
    QVERIFY(!song.isEmpty());

    Js(wbCategory, "document.querySelector('a[href*=\"ACTION=Search\"]').click()");
    QTRY_COMPARE_WITH_TIMEOUT(view->ActivePage(), 0, kPageTimeout);
    QCOMPARE(frm->CurrentInfo().Keyword, song);
    QCOMPARE(frm->findChild<QComboBox*>("cbKeyword")->currentText(), song);
    // The site matches every word of the text; "-" is one, so the page may list nothing.
    QTRY_VERIFY_WITH_TIMEOUT(Html(view->wbMain()).contains("<span>" + song.toHtmlEscaped() + "</span>"),
                             kPageTimeout);
}

void TestMainWindow::hotSongsAndPageKeys()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    frm->findChild<QAction*>("actHotSongs")->trigger();
    QCOMPARE(view->ActivePage(), 1);
    QVERIFY(!frm->findChild<QWidget*>("pnlNormal")->isVisible());
    // The view is asked for after the action has opened its page. The address is awaited first and
    // the command links second, since the address can be there before the list.
    QWebEngineView* wbHome = view->wbHome();
    QTRY_COMPARE_WITH_TIMEOUT(wbHome->url().path(), QString("/hot"), kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbHome).contains("ACTION=Search"), kPageTimeout);

    // Neither Backspace nor F5 reloads or leaves a page.
    QWebEngineView* wbMain = view->wbMain();
    // The spy is set up before the keys are sent, so a load that starts at once would be counted
    // too.
    QSignalSpy loads(wbMain, &QWebEngineView::loadStarted);
    // QWebEngineView hands keyboard input to an inner widget, its focus proxy. Keys sent to the
    // outer view would not reach the page, and the test would pass without testing anything.
    QWidget* keys = wbMain->focusProxy() ? wbMain->focusProxy() : wbMain;
    QTest::keyClick(keys, Qt::Key_F5);
    QTest::keyClick(keys, Qt::Key_Backspace);
    // That something does not happen cannot be polled for, so a fixed half second gives an
    // unwanted load the time to start before the count is taken.
    QTest::qWait(500);
    QCOMPARE(loads.count(), 0);

    // A song of the hot list the user clicks starts a search for it.
    const QString song =
        Js(wbHome, "document.querySelector('a[href*=\"ACTION=Search\"]').textContent").toString();
    QVERIFY(!song.isEmpty());
    // ClickElement() gives the page a user's click. A click() run through Js() would count as the
    // script's own and be refused, as hotPageScriptCannotCommand shows.
    QVERIFY(ClickElement(wbHome, "a[href*=\"ACTION=Search\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(view->ActivePage(), 0, kPageTimeout);
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());
    // The link text may be just the beginning of the keyword the link carries, hence startsWith.
    QVERIFY2(frm->CurrentInfo().Keyword.startsWith(song), qPrintable(frm->CurrentInfo().Keyword));
    // The hot page itself stayed where it was.
    QCOMPARE(wbHome->url().path(), QString("/hot"));
}

// With the shipped constants alone (the real site through the extractor; the
// stand-in answers as the real site's extractor would, from this test's
// site): the hot songs and a category are lists the program shows on its own
// result page, named, with Play, Download and "Download all"; a search the
// site cannot answer says where, why and what to do, on the page and in a box.
void TestMainWindow::realSiteListsThroughTheExtractor()
{
    QVERIFY(QFile::remove(m_env->ProgramDir() + QStringLiteral("/oem.const.dat")));
    FreeSettings();
    InitSettings(QString(), m_env->ProgramDir());
    TKTSettings* settings = GetSettings();
    settings->SetSettingstring("Extractor.Command",
                               qEnvironmentVariable("TW_SOURCE_DIR") + "/tests/support/standin-extractor.py");
    // Lists the stand-in knows, as an update answer may name them.
    settings->SetSettingstring("HotSongs.List", "https://www.youtube.com/playlist?list=pop");
    settings->SetSettingstring("c_1_url", "https://www.youtube.com/playlist?list=rock");
    qputenv("TW_STANDIN_SITE", m_site.Url().toUtf8());
    const auto unset = qScopeGuard([] {
        qunsetenv("TW_STANDIN_SITE");
        qunsetenv("TW_STANDIN_OFFLINE");
    });
    const auto firstPlainSong = [this](const QString& genre) {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z ]+$"));
        for (const TSiteSim::TSong& song : std::as_const(m_catalogue)) {
            if (song.Genre == genre && plain.match(song.Title).hasMatch())
                return song.Title;
        }
        return QString();
    };

    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    QWebEngineView* wbMain = view->wbMain();
    frm->findChild<QAction*>("actHotSongs")->trigger();
    const QString pop = firstPlainSong(QStringLiteral("pop"));
    QVERIFY(!pop.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains(pop), kPageTimeout);
    QCOMPARE(view->ActivePage(), 0);
    QString page = Html(wbMain);
    QVERIFY2(page.contains("Hot Songs") && page.contains("ACTION=DownloadAll") &&
                 page.contains("ACTION=Play"),
             qPrintable(page.left(2000)));
    QVERIFY(!page.contains(firstPlainSong(QStringLiteral("rock"))));

    ClickMenuRow(*frm, 3);
    QWebEngineView* wbCategory = view->wbCategory();
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbCategory).contains("id=\"cat1\""), kPageTimeout);
    Js(wbCategory, "document.querySelector('#cat1').click()");
    const QString rock = firstPlainSong(QStringLiteral("rock"));
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains(rock), kPageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view->ActivePage(), 0, kPageTimeout);
    page = Html(wbMain);
    QVERIFY(page.contains("Rock") && page.contains("ACTION=Download"));
    QVERIFY(!page.contains(pop));
    // The lists are the program's own: neither the box nor the history shows their addresses.
    auto* keywords = frm->findChild<QComboBox*>("cbKeyword");
    QVERIFY2(!keywords->currentText().contains("youtube.com"), qPrintable(keywords->currentText()));
    for (int i = 0; i < keywords->count(); ++i)
        QVERIFY2(!keywords->itemText(i).contains("youtube.com"), qPrintable(keywords->itemText(i)));

    // No connection to the site: the page and the box say so and what to do.
    qputenv("TW_STANDIN_OFFLINE", "1");
    m_messages.clear();
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "love");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("No connection to music.youtube.com"), kPageTimeout);
    page = Html(wbMain);
    QVERIFY2(page.contains("Check the network connection") && page.contains("name resolution"),
             qPrintable(page));
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, kPageTimeout);
    QVERIFY2(m_messages.first().contains("No connection to music.youtube.com"),
             qPrintable(m_messages.first()));
}

// The hot songs are the site's page: its script navigating to a command link
// (by location or by a click of its own) is refused, again and again, while
// the user's own click on the same link still searches.
void TestMainWindow::pageViewsMadeWhenNeeded_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<int>("menuRow");      // -1: shown from the start
    QTest::addColumn<bool>("siteProfile"); // the site's own page, on a profile of its own
    QTest::newRow("results") << "wbMain" << -1 << false;
    QTest::newRow("hot songs") << "wbHome" << 2 << true;
    QTest::newRow("categories") << "wbCategory" << 3 << false;
}

// A page view not yet shown does not exist; once made it shares the
// player's profile and renderer unless it shows the site's own page, and it
// still has no reach into local files.
void TestMainWindow::pageViewsMadeWhenNeeded()
{
    QFETCH(QString, viewName);
    QFETCH(int, menuRow);
    QFETCH(bool, siteProfile);
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    if (menuRow >= 0) {
        QCOMPARE(frm->findChild<QWebEngineView*>(viewName), nullptr);
        ClickMenuRow(*frm, menuRow);
    }
    QWebEngineView* view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = frm->findChild<QWebEngineView*>(viewName)) != nullptr, kPageTimeout);
    QVERIFY(view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view->url().isValid() && !view->url().isEmpty() &&
                                 Js(view, "document.readyState").toString() == "complete" &&
                                 Js(view, "document.body ? document.body.children.length : 0").toInt() > 0,
                             kPageTimeout);

    // The program's own pages share the player's profile and, with the
    // program's engine switches, its renderer; the site's page has neither.
    QWebEngineView* player = frm->findChild<TfrmPlayerFrame*>()->FlashPlayer();
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->page()->renderProcessPid() > 0 && view->page()->renderProcessPid() > 0,
                             kPageTimeout);
    QCOMPARE(view->page()->profile() != player->page()->profile(), siteProfile);
    QCOMPARE(view->page()->renderProcessPid() != player->page()->renderProcessPid(), siteProfile);
    QSet<QWebEngineProfile*> profiles;
    for (QWebEngineView* each : frm->findChildren<QWebEngineView*>())
        profiles.insert(each->page()->profile());
    QCOMPARE(profiles.size(), siteProfile ? 2 : 1);
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);

    // The program's own constants file, read by the page's script: refused.
    const QString file = QUrl::fromLocalFile(m_env->ProgramDir() + QStringLiteral("/const.dat")).toString();
    const QString read = Js(view, QStringLiteral("(function(){try{var x=new XMLHttpRequest();"
                                                 "x.open('GET','%1',false);x.send();"
                                                 "return 'read '+x.responseText.length;}"
                                                 "catch(e){return 'refused';}})()")
                                      .arg(file))
                             .toString();
    QCOMPARE(read, QString("refused"));
}

void TestMainWindow::hotPageScriptCannotCommand()
{
    // Asks the simulator for the variant of the hot page whose script pushes at the command link.
    // It is set before the window is made.
    GetSettings()->SetSettingstring("URL.HomeURL", m_site.Url("/hot?push=1"));
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    // Kept so that the later check can show the refused attempts left the current search
    // untouched.
    const QString keyword = frm->CurrentInfo().Keyword;
    QWebEngineView* wbHome = view->wbHome();
    auto* page = qobject_cast<TKTWebPage*>(wbHome->page());
    QVERIFY(page);
    // Connected before the page is opened, so the very first refusal is counted. The cast above
    // also proves that the view uses the program's own page class, the one that emits this signal.
    QSignalSpy refused(page, &TKTWebPage::CommandRefused);
    frm->findChild<QAction*>("actHotSongs")->trigger();
    QCOMPARE(view->ActivePage(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(wbHome->url().path(), QString("/hot"), kPageTimeout);
    // Both ways of the script's are tried and refused.
    QTRY_VERIFY_WITH_TIMEOUT(refused.size() >= 4, kPageTimeout);
    // The first argument of the first recorded signal is the refused address. It must be the
    // search command and not some other navigation.
    QVERIFY(refused.first().first().toUrl().toString().contains("ACTION=Search"));
    QCOMPARE(view->ActivePage(), 1);
    QCOMPARE(frm->CurrentInfo().Keyword, keyword);
    // The page's own function stops the pushing and returns how often it tried. Without the stop,
    // the script's attempts would go on and mix with the user's click tested next.
    QVERIFY(Js(wbHome, "window.stopPushing()").toInt() >= 4);

    const QString song =
        Js(wbHome, "document.querySelector('a[href*=\"ACTION=Search\"]').textContent").toString();
    QVERIFY(!song.isEmpty());
    QVERIFY(ClickElement(wbHome, "a[href*=\"ACTION=Search\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(view->ActivePage(), 0, kPageTimeout);
    QVERIFY2(frm->CurrentInfo().Keyword.startsWith(song), qPrintable(frm->CurrentInfo().Keyword));
}

void TestMainWindow::closeKeepsRunningExitEnds()
{
    // The first task address stalls, so the task stays at work.
    GetSettings()->SetSettingstring("DownloadURL", m_site.Url("/download_task?fault=stall&delay=60000&v="));
    auto frm = NewWindow();
    WaitForWelcome(*frm);

    // The caption's close button: the window goes away, the program does not.
    QVERIFY(!frm->close());
    // close() returned false, so the window was put away and not closed. Hidden and minimised both
    // count as put away; the tray icon must remain as the way back.
    QTRY_VERIFY(!frm->isVisible() || frm->isMinimized());
    QVERIFY(frm->TrayIcon()->isVisible());
    frm->findChild<QAction*>("actOpen")->trigger();
    QTRY_VERIFY(frm->isVisible() && !frm->isMinimized());
    QVERIFY(m_messages.isEmpty());

    // Filled by hand as a download link on a page would fill it, with a song the simulator knows.
    TUrlInfo song;
    song.Action = UA_DOWNLOAD;
    song.Id = m_catalogue.first().Id;
    song.Title = m_catalogue.first().Title;
    song.Long = m_catalogue.first().Seconds;
    // The "Download MP3" dialog opens modally; its OK hands the song over.
    QTimer::singleShot(0, frm.get(), [&frm] {
        QTRY_VERIFY(frm->PrepareDownloadDialog() != nullptr);
        QTest::mouseClick(frm->PrepareDownloadDialog()->findChild<QPushButton*>("btnDownload"),
                          Qt::LeftButton);
    });
    // This call comes back only when the dialog is closed. The timer above therefore had to be
    // started first: it fires inside the dialog's own event loop, where it presses the button.
    frm->Download(song);
    QTRY_VERIFY_WITH_TIMEOUT(frm->Session().IsDownloading(), kPageTimeout);
    // Changed in the session only. The check after the cancelled exit then finds 4 in the
    // settings, which shows that the exit command wrote it.
    frm->Session().SetMaxTasks(4);

    // Exit while a task downloads asks; Cancel keeps everything, but the limit is written.
    m_answer = mrCancel;
    // The override answers at once, so the command has finished when trigger() returns. With
    // Cancel the task must still be running afterwards.
    frm->findChild<QAction*>("actExit")->trigger();
    QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QStringLiteral(" | "))));
    QCOMPARE(m_messages.first(), QString("There are some tasks still running. Exit anyway?"));
    QVERIFY(frm->isVisible());
    QVERIFY(frm->Session().IsDownloading());
    QCOMPARE(GetSettings()->GetSettingInteger("Settings.MaxTasks"), 4);

    // OK ends the event loop: the program ends, the task list is saved.
    m_answer = mrOk;
    // The command is queued so that it runs inside exec(); a quit requested before the event loop
    // runs would have no effect.
    QTimer::singleShot(0, frm.get(), [&] { frm->findChild<QAction*>("actExit")->trigger(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the program does not end within a minute, the loop is left with code 99. The comparison
    // with 0 then fails, where the test would otherwise hang.
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    QCOMPARE(QApplication::exec(), 0);
    // Two in total: the question that was cancelled and the one now answered with OK.
    QVERIFY2(m_messages.size() == 2, qPrintable(m_messages.join(QStringLiteral(" | "))));
    QVERIFY(!frm->isVisible());
    QVERIFY(!frm->Session().IsDownloading());
    QVERIFY(QFile::exists(frm->Session().TaskListFileName()));
    // The task never got past its stalled address, so the saved list has to hold unfinished tasks
    // too.
    QVERIFY(HermeticEnv::ReadFile(frm->Session().TaskListFileName()).contains(song.Id.toUtf8()));
}

// The first start with an extractor older than the site needs says so, with
// the panel and its button; the next start does not again.
void TestMainWindow::extractorTooOldSaidOnce()
{
    // Debian's yt-dlp (2023.03.04) is older than this.
    GetSettings()->SetSettingstring(FetchKey::ExtractorMinVersion, QStringLiteral("2030.01.01"));
    ExtractorSetup::Forget();
    {
        auto frm = NewWindow();
        WaitForWelcome(*frm);
        QDialog* notice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (notice = frm->findChild<QDialog*>("frmExtractorNotice")) && notice->isVisible(), kPageTimeout);
        QVERIFY2(
            notice->findChild<QLabel*>("lblExtractorNotice")->text().contains("older than the site needs"),
            qPrintable(notice->findChild<QLabel*>("lblExtractorNotice")->text()));
        auto* button = notice->findChild<QPushButton*>("btnUpdate");
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kPageTimeout);
        QCOMPARE(button->text(), QStringLiteral("Get the current extractor"));
        QTest::mouseClick(notice->findChild<QPushButton*>("btnExtractorNoticeClose"), Qt::LeftButton);
        QTRY_VERIFY(!frm->findChild<QDialog*>("frmExtractorNotice"));
    }
    ExtractorSetup::Forget();
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    // The check's answer and what follows it come in one go.
    QTRY_VERIFY_WITH_TIMEOUT(ExtractorSetup::Known().Known, kPageTimeout);
    QCOMPARE(ExtractorSetup::Known().State, ExtractorChoice::TState::TooOld);
    QVERIFY(!frm->findChild<QDialog*>("frmExtractorNotice"));
}

void TestMainWindow::downloadListChoiceIsKept()
{
    {
        // The first window lives in a block of its own, so it is gone before the second is made.
        // The second can know the choice only from the settings.
        auto frm = NewWindow();
        WaitForWelcome(*frm);
        auto* panel = frm->findChild<QWidget*>("pnlDownloadList");
        auto* splitter = frm->findChild<QSplitter*>("splBottom");
        QVERIFY(panel->isVisible());
        // Handle 0 of a QSplitter is never shown; handle 1 lies between the first and the second
        // part. It has to vanish with the panel, or a bar with nothing below it would remain.
        QVERIFY(splitter->handle(1)->isVisible());
        frm->findChild<QAction*>("actDownloadList")->trigger();
        QVERIFY(!panel->isVisible());
        QVERIFY(!splitter->handle(1)->isVisible());
        QVERIFY(!frm->findChild<QAction*>("actDownloadList")->isChecked());
        QCOMPARE(GetSettings()->GetSettingBool("Settings.DownloadListVisible"), false);
    }
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* panel = frm->findChild<QWidget*>("pnlDownloadList");
    QVERIFY(!panel->isVisible());
    // The window's own answer must agree with what the panel shows.
    QVERIFY(!frm->ListVisible());
    // The status line's link brings it back.
    QTest::mouseClick(frm->findChild<QLabel*>("lblDownloadList"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QCOMPARE(GetSettings()->GetSettingBool("Settings.DownloadListVisible"), true);
}

void TestMainWindow::languageSwitchKeepsRunTimeTexts()
{
    // A language switch sets the texts of the controls anew. Texts that came into being at run
    // time, such as history, typed words, a status message or a chosen row, must survive that,
    // while the hint and the fixed texts must change.
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    auto* edition = frm->findChild<QComboBox*>("cbbEdition");
    auto* lblStatus = frm->findChild<QLabel*>("lblStatus");
    QCOMPARE(lblStatus->text(), QString("Ready"));

    // The hint follows the language while it is shown.
    frm->Engine()->SetLanguage("Deutsch");
    QCOMPARE(box->currentText(), QString("Titel/Interpret/Album"));
    frm->Engine()->SetLanguage("English");
    QCOMPARE(box->currentText(), QString("Title/Artist/Album"));

    TfrmSearchFrame* searchFrame = frm->SearchFrame();
    // SaveKeyword puts the newest first: after "alpha" and then "beta" the box lists beta, alpha.
    // LoadKeywords fills the box from that history, and the typed text set last is in neither
    // entry.
    searchFrame->SaveKeyword("alpha");
    searchFrame->SaveKeyword("beta");
    searchFrame->LoadKeywords();
    searchFrame->SetKeyword("typed text");
    frm->SetStatusInfo("Busy with something");
    // Any row but the first will do here: a refill that loses the choice would fall back to row 0
    // and be noticed.
    edition->setCurrentIndex(2);

    // There, back and there again, so that both directions are covered and a list that grows with
    // each switch shows in the counts. The loop ends in German, which the checks after it rely on.
    for (const QString& language : {QString("Deutsch"), QString("English"), QString("Deutsch")}) {
        frm->Engine()->SetLanguage(language);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(0), QString("beta"));
        QCOMPARE(box->itemText(1), QString("alpha"));
        QCOMPARE(box->currentText(), QString("typed text"));
        QCOMPARE(lblStatus->text(), QString("Busy with something"));
        QCOMPARE(frm->StatusForm()->findChild<QLabel*>("lblStatus")->text(), QString("Busy with something"));
        QCOMPARE(edition->count(), 7);
        QCOMPARE(edition->currentIndex(), 2);
    }
    QCOMPARE(edition->itemText(0), QString("alle Ausgaben"));
    QCOMPARE(frm->findChild<QListWidget*>("lstMenu")->item(3)->text(), QString("Kategorien"));
    QCOMPARE(frm->findChild<QAction*>("actExit")->text(), QString("&Beenden"));
    frm->Engine()->SetLanguage("English");
    QCOMPARE(edition->itemText(0), QString("search all editions"));
    QCOMPARE(frm->findChild<QAction*>("actExit")->text(), QString("&Exit"));
    // The menu list still maps its translated rows: Categories is row 3 in any language.
    frm->Engine()->SetLanguage("Deutsch");
    ClickMenuRow(*frm, 3);
    QCOMPARE(frm->CenterView()->ActivePage(), 2);
}

void TestMainWindow::windowRules()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    // Equal minimum and maximum fix the width at 800, so only the height can change; it starts
    // from the stored setting.
    QCOMPARE(frm->minimumWidth(), 800);
    QCOMPARE(frm->maximumWidth(), 800);
    QCOMPARE(frm->minimumHeight(), 600);
    QCOMPARE(frm->height(), GetSettings()->GetSettingInteger("MainForm.Height"));
    QCOMPARE(frm->findChild<QWidget*>("pnlPlayerContainer")->height(), 75);
    QCOMPARE(frm->CurrentInfo().FlashPlayerWidth, 800);
    QCOMPARE(frm->CurrentInfo().FlashPlayerHeight, 70);

    // Maximising would break the fixed width. The window undoes it, though not necessarily before
    // the call returns, hence the polling.
    frm->setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(!(frm->windowState() & Qt::WindowMaximized));

    // Always on top: one action, checked in both menus; the window keeps its place.
    const QPoint place = frm->pos();
    // Changing the flags of a shown window makes Qt hide it. The program therefore has to show it
    // again at the old position, which is why visibility and place are checked after the switch.
    auto* onTop = frm->findChild<QAction*>("actAlwaysOnTop");
    onTop->trigger();
    QVERIFY(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(onTop->isChecked());
    // Both menus hold the same QAction object, so one check mark serves both and they cannot
    // disagree.
    QVERIFY(frm->SystemMenu()->actions().contains(onTop));
    QVERIFY(frm->findChild<QMenu*>("miView")->actions().contains(onTop));
    QTRY_VERIFY(frm->isVisible());
    QCOMPARE(frm->pos(), place);
    onTop->trigger();
    QVERIFY(!(frm->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!onTop->isChecked());

    // Repeat modes: one check mark, and the player is told.
    TRecordingPreviewPlayer repeats;
    frm->SetPreviewPlayer(&repeats);
    frm->findChild<QAction*>("actRepeatAll")->trigger();
    QVERIFY(frm->findChild<QAction*>("actRepeatAll")->isChecked());
    QVERIFY(!frm->findChild<QAction*>("actRepeatOff")->isChecked());
    QVERIFY(!frm->findChild<QAction*>("actRepeatOne")->isChecked());
    // Repeat all is passed to the player as mode 3.
    QCOMPARE(repeats.Calls.last(), QString("SetRepeatMode(3)"));
    // Choosing the mode that is already on must not switch it off: the three act as a choice of
    // one, not as separate toggles.
    frm->findChild<QAction*>("actRepeatAll")->trigger();
    QVERIFY(frm->findChild<QAction*>("actRepeatAll")->isChecked());

    // The tray menu ends with Exit; the tray icon is always there.
    QCOMPARE(frm->TrayMenu()->actions().last(), frm->findChild<QAction*>("actExit"));
    QVERIFY(frm->TrayIcon()->isVisible());

    // A right click gives no context menu in the pages.
    for (QWebEngineView* view :
         {frm->CenterView()->wbMain(), frm->CenterView()->wbHome(), frm->CenterView()->wbCategory()})
        QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestMainWindow::clearEntryThenEscapeSearchesNothing()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    // One stored keyword makes a list of two rows: "old song" at 0 and "- Clear -" at 1, the last.
    frm->SearchFrame()->SaveKeyword("old song");
    frm->SearchFrame()->LoadKeywords();
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);

    // "- Clear -" chosen from the list: the history and the box are empty.
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QCOMPARE(box->itemText(box->count() - 1), QString("- Clear -"));
    // Moving the popup's current row and pressing Return goes through the box's own selection
    // handling. Setting the index on the box itself would bypass it.
    box->view()->setCurrentIndex(box->model()->index(box->count() - 1, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(GetSettings()->GetSettingInteger("keywordCount"), 0);

    // The list opened again and left with Esc changes nothing.
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // Only the clear entry is left. Leaving the list with Esc must not put its text into the box,
    // or the next search would look for "- Clear -".
    QCOMPARE(box->count(), 1);
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QString());

    // Search MP3 Now! finds nothing to search for and stores nothing.
    QTest::mouseClick(frm->findChild<QPushButton*>("btnSearchNow"), Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{"Please enter the keyword."});
    QCOMPARE(GetSettings()->GetSettingInteger("keywordCount"), 0);
    QVERIFY(frm->CurrentInfo().Keyword.isEmpty());
}

void TestMainWindow::oneClickOneCommand()
{
    // No program opens addresses here: every hand-over to the desktop fails,
    // and each one tells the user, with the address.
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back even when a failed check leaves the function early; the variable
    // belongs to the whole process and would affect the tests that follow.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    const QString empty = m_env->Root() + "/no-programs";
    QDir().mkpath(empty);
    qputenv("PATH", empty.toUtf8());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* list = frm->findChild<QListWidget*>("lstMenu");
    QCOMPARE(list->currentRow(), 0);

    ClickMenuRow(*frm, 4);
    // The click has been handled, so PATH can return at once. The guard will set the same value
    // again at the end, which does no harm.
    qputenv("PATH", path);
    // Exactly one message means that the click ran the command once; a command tied to two signals
    // of the list would report twice.
    QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QStringLiteral(" | "))));
    QVERIFY2(m_messages.first().contains(frm->Engine()->GetURL("support", false)),
             qPrintable(m_messages.first()));
    // The page shown is still the search page, and its row stays marked.
    QCOMPARE(frm->CenterView()->ActivePage(), 0);
    QCOMPARE(list->currentRow(), 0);

    // A page row opens its page once and is marked.
    QSignalSpy pages(frm->CenterView(), &TfrmCenterView::PageChanged);
    ClickMenuRow(*frm, 3);
    QCOMPARE(frm->CenterView()->ActivePage(), 2);
    // Counts page changes for the single click. Opening the same page twice would still leave the
    // right page showing, so only the count reveals it.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(list->currentRow(), 3);
    // A page opened by a menu command marks its row too.
    frm->findChild<QAction*>("actHotSongs")->trigger();
    QCOMPARE(list->currentRow(), 2);
}

// The refusal is plain text: each address left out on a line of its own,
// no markup between them.
void TestMainWindow::refusedLinksOnLinesOfTheirOwn()
{
    auto frm = NewWindow();
    QVERIFY(!frm->OpenLinks(QStringLiteral("ftp://a.example/x\nfile:///etc/passwd\n")));
    QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QStringLiteral(" | "))));
    const QString text = m_messages.first();
    QVERIFY2(!text.contains(QLatin1String("<BR>"), Qt::CaseInsensitive), qPrintable(text));
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    QVERIFY2(lines.contains(QStringLiteral("ftp://a.example/x")), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("file:///etc/passwd")), qPrintable(text));
}

void TestMainWindow::statusLineFollowsTheLanguage_data()
{
    QTest::addColumn<bool>("taskCount"); // the line shows the download list's count, or "Ready"
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("ready") << false << "Ready"
                           << "Bereit";
    QTest::newRow("no task") << true << "No task."
                             << "Keine Aufgabe.";
}

void TestMainWindow::statusLineFollowsTheLanguage()
{
    QFETCH(bool, taskCount);
    QFETCH(QString, english);
    QFETCH(QString, german);
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* lblStatus = frm->findChild<QLabel*>("lblStatus");
    // Asks the download list to write its count into the status line in place of "Ready". Both are
    // the program's own texts and follow the language, unlike the free message in
    // languageSwitchKeepsRunTimeTexts.
    if (taskCount)
        frm->DownloadListView()->UpdateTaskCountStatus();
    QCOMPARE(lblStatus->text(), english);
    // Two rounds, because the second switch to German starts from a text that was itself
    // translated back.
    for (int round = 0; round < 2; ++round) {
        frm->Engine()->SetLanguage("Deutsch");
        QCOMPARE(lblStatus->text(), german);
        frm->Engine()->SetLanguage("English");
        QCOMPARE(lblStatus->text(), english);
    }
}

void TestMainWindow::germanWalkFindsNoEnglish()
{
    // Words a German text shares with the English one.
    const QStringList same{"OK",          "&OK", "Album",    "Album:",    "Status", "Downloads",
                           "Information", "MP3", "Tunewell", "{AppName}", "Bitrate"};
    const QString program = m_env->ProgramDir() + "/";
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    // Collects the texts of the window, its two menus and three dialogs into one map. The dialogs
    // are built anew on each call and so appear in the current language, while the window is the
    // same object both times and must have changed its texts in place.
    const auto forms = [&] {
        QMap<QString, QString> all = VisibleTexts(frm.get());
        for (QMenu* menu : {frm->SystemMenu(), frm->TrayMenu()})
            all.insert(VisibleTexts(menu));
        TfrmSettings options(frm->Session(), frm.get());
        all.insert(VisibleTexts(&options));
        TfrmPrepareDownload prepare(frm.get());
        all.insert(VisibleTexts(&prepare));
        TfrmKTAboutForm about(frm->Engine(), frm.get());
        all.insert(VisibleTexts(&about));
        return all;
    };
    const QMap<QString, QString> english = forms();
    // Guards the comparison below, which would pass without complaint if the walk found nothing.
    QVERIFY(english.size() > 60);

    frm->Engine()->SetLanguage("Deutsch");
    const QMap<QString, QString> german = forms();
    QStringList untranslated;
    // A text is reported when German and English agree for the same key, unless the words are
    // really shared, it is the window title, it has no two letters in a row, or it is a bit rate
    // such as "128kps". A key missing from the English walk compares with an empty string and is
    // not reported.
    for (auto it = german.cbegin(); it != german.cend(); ++it)
        if (english.value(it.key()) == it.value() && !same.contains(it.value()) &&
            it.value() != frm->windowTitle() && // the program's name and version
            it.value().contains(QRegularExpression("[A-Za-z]{2,}")) &&
            !it.value().contains(QRegularExpression("^\\d+kps$")))
            untranslated.append(it.key() + " = " + it.value());
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join("\n")));

    // The pages: the welcome page, a result page, the categories and one category's songs.
    QWebEngineView* wbMain = frm->CenterView()->wbMain();
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("Willkommen"), kPageTimeout);
    QStringList english2 =
        EnglishOnPage(PageTexts(wbMain), TemplatePhrases(program + "res/welcome.html"), same);
    QVERIFY2(english2.isEmpty(), qPrintable(english2.join(" | ")));
    frm->DoSearch("love", 1);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    // The phrases come from the English template as it lies on disk, and the page is the German
    // result. Whatever of the template still shows there was not translated.
    english2 = EnglishOnPage(PageTexts(wbMain), TemplatePhrases(program + "res/result_en.html"), same);
    QVERIFY2(english2.isEmpty(), qPrintable(english2.join(" | ")));
    ClickMenuRow(*frm, 3);
    QWebEngineView* wbCategory = frm->CenterView()->wbCategory();
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbCategory).contains("id=\"cat0\""), kPageTimeout);
    english2 =
        EnglishOnPage(PageTexts(wbCategory), TemplatePhrases(program + "res/categories_en.html"), same);
    QVERIFY2(english2.isEmpty(), qPrintable(english2.join(" | ")));
    Js(wbCategory, "document.querySelector('#cat0').click()");
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbCategory).contains("ACTION=Search"), kPageTimeout);
    english2 =
        EnglishOnPage(PageTexts(wbCategory), TemplatePhrases(program + "res/keywordlist_en.html"), same);
    QVERIFY2(english2.isEmpty(), qPrintable(english2.join(" | ")));
    // The player strip's tool tips.
    QWebEngineView* strip = frm->PlayerFrame()->FlashPlayer();
    // The strip's own texts can change after the window's, so a known German tool tip is awaited
    // before the page is searched for English.
    QTRY_VERIFY_WITH_TIMEOUT(Js(strip, "document.getElementById('volume').title").toString() == "Lautstärke",
                             kPageTimeout);
    english2 = EnglishOnPage(PageTexts(strip), TemplatePhrases(program + "res/player.html"), same);
    QVERIFY2(english2.isEmpty(), qPrintable(english2.join(" | ")));
}

void TestMainWindow::skinReachesThePages()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    QWebEngineView* wbMain = frm->CenterView()->wbMain();
    // A JavaScript expression, not a value; it is evaluated again in the page at each poll. The
    // browser reports colours in the form "rgb(30, 33, 39)", so the expected values are written
    // that way.
    const QString background = "getComputedStyle(document.body).backgroundColor";
    const QString builtIn = Js(wbMain, background).toString();
    frm->Engine()->SetSkin("Midnight");
    // Midnight's window colour, #1e2127.
    QTRY_COMPARE_WITH_TIMEOUT(Js(wbMain, background).toString(), QString("rgb(30, 33, 39)"), kPageTimeout);
    // The welcome page's steps are one list, not striped like a list of songs.
    QCOMPARE(Js(wbMain, "getComputedStyle(document.querySelectorAll('ol li')[1]).backgroundColor").toString(),
             QString("rgba(0, 0, 0, 0)"));
    // A page loaded under the skin takes it at once.
    frm->DoSearch("love", 1);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(Js(wbMain, background).toString(), QString("rgb(30, 33, 39)"), kPageTimeout);
    QVERIFY(Js(wbMain, "getComputedStyle(document.querySelector('.title')).color").toString() !=
            QString("rgb(31, 41, 55)"));
    // Each skin's Play and Download buttons on the page read as usable.
    const auto cssColour = [&](const QString& selector, const char* property) {
        // Turns a computed style back into a QColor: "rgb(30, 33, 39)" gives red 30, green 33,
        // blue 39. A fourth number for opacity is ignored, and a value without three numbers gives
        // an invalid colour.
        const QString value =
            Js(wbMain, QString("getComputedStyle(document.querySelector('%1')).%2").arg(selector, property))
                .toString();
        const QRegularExpressionMatch m = QRegularExpression("rgba?\\((\\d+), (\\d+), (\\d+)").match(value);
        return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                            : QColor();
    };
    // The window colour identifies the skin on the page. The page wears Midnight at this point, so
    // Daylight comes first: each step then changes the background, and waiting for it proves that
    // the button colours read next belong to the new skin.
    const struct
    {
        const char* skin;
        const char* window;
    } skins[] = {{"Daylight", "rgb(247, 247, 249)"}, {"Midnight", "rgb(30, 33, 39)"}};
    for (const auto& [skin, window] : skins) {
        frm->Engine()->SetSkin(skin);
        QTRY_COMPARE_WITH_TIMEOUT(Js(wbMain, background).toString(), QString(window), kPageTimeout);
        for (const char* button : {".btn.play", ".btn.dl"}) {
            const double contrast =
                ContrastRatio(cssColour(button, "color"), cssColour(button, "backgroundColor"));
            // arg(skin, button) fills %1 and %2 in one go, and the second arg puts the ratio into
            // %3.
            QVERIFY2(contrast >= 4.5, qPrintable(QString("%1 on %2: %3:1").arg(skin, button).arg(contrast)));
        }
    }
    // The built-in look gives the pages their own colours back.
    frm->Engine()->SetSkin("Default");
    QTRY_VERIFY_WITH_TIMEOUT(Js(wbMain, background).toString() != QString("rgb(30, 33, 39)"), kPageTimeout);
    QVERIFY(!builtIn.isEmpty());
}

void TestMainWindow::keyboard()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    // At start the keyword box has the focus, its hint ready to be typed over.
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->lineEdit()->selectedText(), QString("Title/Artist/Album"));
    // The keys go to whichever widget has the focus, as real ones would. The hint is selected, so
    // the first letter replaces it and the box ends with "lo" alone.
    QTest::keyClicks(QApplication::focusWidget(), "lo");
    QCOMPARE(box->currentText(), QString("lo"));
    QVERIFY(box->lineEdit()->styleSheet().isEmpty());

    // Tab: keyword box, Search MP3 Now!, the page, the download list.
    auto* search = frm->findChild<QPushButton*>("btnSearchNow");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(search->hasFocus());
    QWidget* page = frm->CenterView()->wbMain();
    QTest::keyClick(search, Qt::Key_Tab);
    // The focus may sit on an inner widget of the web view, so a descendant counts as the page.
    QTRY_VERIFY(QApplication::focusWidget() == page || page->isAncestorOf(QApplication::focusWidget()));
    // Tab inside the page would first step through its links, so the window's focus chain is
    // followed here instead. The chain is a ring: if nothing qualifies, the loop ends back at the
    // page and the name check fails.
    QWidget* next = page->nextInFocusChain();
    // The first control after the page that Tab stops at.
    while (next != page &&
           (page->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()))
        next = next->nextInFocusChain();
    QCOMPARE(next->objectName(), QString("lvDL"));

    // Ctrl+Q is Exit and F1 the Help Center.
    QCOMPARE(frm->findChild<QAction*>("actExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(frm->findChild<QAction*>("actHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    qputenv("PATH", QFile::encodeName(m_env->Root() + "/no-programs"));
    qunsetenv("BROWSER");
    // Sent to the window itself; the shortcut must work whichever control has the focus. With no
    // program to be found in PATH, the failed hand-over appears as a message that holds the
    // address.
    QTest::keyClick(frm.get(), Qt::Key_F1);
    qputenv("PATH", path);
    QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QStringLiteral(" | "))));
    QVERIFY2(m_messages.first().contains(frm->Engine()->GetURL("help", false)),
             qPrintable(m_messages.first()));
}

void TestMainWindow::windowFitsTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("800x600 under a window manager") << "800x600x24"
                                                    << "1" << true;
    // At scale 2 this screen measures 960x540 in Qt's logical pixels, lower than the 600 that
    // windowRules finds as the usual minimum height. The window has to give way there, while on
    // 800x600 it is the frame that leaves nothing to spare.
    QTest::newRow("1920x1080 at scale 2 under a window manager") << "1920x1080x24"
                                                                 << "2" << true;
    QTest::newRow("800x600 without a window manager") << "800x600x24"
                                                      << "1" << false;
}

// Screen size, scale and window manager cannot be changed for a running application, so the test
// starts its own X server and runs this same program again as a child on it. The child prints its
// geometry and the test judges it.
void TestMainWindow::windowFitsTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(QString, scale);
    QFETCH(bool, windowManager);
    const QString openbox = QStandardPaths::findExecutable("openbox");
    QVERIFY2(!openbox.isEmpty(), "openbox is part of the setup");
    QProcess xserver;
    // With -displayfd 1 the server picks a free display number and writes it to its standard
    // output once it is ready. Waiting for that line therefore also waits for the server: "7"
    // becomes the display ":7".
    xserver.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
    QVERIFY(xserver.waitForStarted());
    QVERIFY(xserver.waitForReadyRead(20000));
    const QString display = ":" + QString::fromLatin1(xserver.readLine()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    // The authority file belongs to the outer display and does not apply to the new server.
    environment.remove("XAUTHORITY");
    QProcess manager;
    if (windowManager) {
        manager.setProcessEnvironment(environment);
        manager.start(openbox, {"--sm-disable"});
        QVERIFY(manager.waitForStarted());
    }
    environment.insert("QT_SCALE_FACTOR", scale);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // This variable makes main() run ProbeGeometry() instead of the tests; its value is the
    // program folder the child gives to InitSettings.
    environment.insert("TW_GEOMETRY_PROBE", m_env->ProgramDir());
    if (windowManager)
        environment.insert("TW_PROBE_FRAMED", "1");
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    // Longer than the child's own waits together, so it can still report a window that never
    // settled.
    QVERIFY(probe.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    if (windowManager) {
        manager.terminate();
        manager.waitForFinished();
    }
    xserver.terminate();
    xserver.waitForFinished();
    // Checked only after the window manager and the server have been stopped, so that a failing
    // child does not leave them running.
    QCOMPARE(probe.exitCode(), 0);
    // Finds the line that starts with the name and reads four numbers: "frame 0 0 800 600" gives a
    // rectangle at 0,0 of 800 by 600. A missing or incomplete line gives an invalid rectangle,
    // which the next check reports along with the whole output.
    const auto numbers = [&](const QString& name) {
        const QStringList parts =
            QRegularExpression("^" + name + " (.*)$", QRegularExpression::MultilineOption)
                .match(out)
                .captured(1)
                .split(' ');
        return parts.size() == 4
                   ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                   : QRect();
    };
    const QRect frame = numbers("frame");
    const QRect area = numbers("area");
    QVERIFY2(frame.isValid() && area.isValid(), qPrintable(out));
    // Makes sure the case was the one intended: framed under a window manager, bare without one.
    QVERIFY2(out.contains(QString("framed %1").arg(int(windowManager))), qPrintable(out));
    // The title bar and the menus can be reached: the whole window lies on the screen.
    QVERIFY2(area.contains(frame), qPrintable(out));
}

// Run as a child on another display: opens the main window and reports where
// it ended up, framed by the window manager if one runs there.
int ProbeGeometry(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitSettings(QString(), qEnvironmentVariable("TW_GEOMETRY_PROBE"));
    {
        // The inner block destroys the window before FreeSettings() is called. Returning 2 when
        // the window never shows gives the parent a non-zero exit code to fail on.
        TfrmMain frm;
        frm.Engine()->MessageDialogOverride = [](const QString&, bool& ticked) {
            ticked = false;
            return int(mrOk);
        };
        frm.show();
        if (!QTest::qWaitForWindowExposed(&frm))
            return 2;
        const QRect area = frm.screen()->availableGeometry();
        // A window manager frames the window a moment after it shows.
        // Either wait may end unmet: the parent judges what is printed.
        if (qEnvironmentVariableIsSet("TW_PROBE_FRAMED"))
            (void)QTest::qWaitFor([&] { return frm.frameGeometry() != frm.geometry(); }, 20000);
        (void)QTest::qWaitFor([&] { return area.contains(frm.frameGeometry()); }, 10000);
        const QRect f = frm.frameGeometry();
        // The parent reads these lines by their first word, followed by x, y, width and height.
        // The frame counts as present when the outer geometry differs from the inner one.
        std::printf("frame %d %d %d %d\narea %d %d %d %d\nframed %d\n", f.x(), f.y(), f.width(), f.height(),
                    area.x(), area.y(), area.width(), area.height(), int(f != frm.geometry()));
        std::fflush(stdout);
    }
    FreeSettings();
    return 0;
}

int main(int argc, char** argv)
{
    // The engine runs with the program's own switches, its renderer limit among them.
    ApplyProgramEngineFlags();
    RegisterProgramUrlSchemes();
    if (qEnvironmentVariableIsSet("TW_GEOMETRY_PROBE"))
        return ProbeGeometry(argc, argv);
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MainWindow.moc"

// One row for each look, the built-in one included. spaceIsUsed_data() calls this function too, so
// a skin added here is covered by both tests.
void TestMainWindow::keywordHintHasRoom_data()
{
    QTest::addColumn<QString>("skin");
    for (const char* skin : {"Default", "Daylight", "Midnight"})
        QTest::newRow(skin) << skin;
}

// The grey hint in the keyword box is drawn as whole letters, not a sliver
// squeezed by the skin's box padding.
void TestMainWindow::keywordHintHasRoom()
{
    QFETCH(QString, skin);
    auto frm = NewWindow();
    frm->Engine()->SetSkin(skin);
    WaitForWelcome(*frm);
    auto* box = frm->findChild<QComboBox*>("cbKeyword");
    // The focus at start is the keyboard test's; here the first page's load may
    // still take it, and the hint is looked at in the focused box.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QLineEdit* line = box->lineEdit();
    QCOMPARE(line->text(), QString("Title/Artist/Album"));
    // The hint is selected while the box has the focus. The highlight would colour most of the
    // line and be taken for its background.
    line->deselect();
    const QImage picture = line->grab().toImage();
    // Rows where the hint's letters differ from the line's own colour.
    std::map<QRgb, int> colours;
    // Counts how often each colour occurs. Letters cover less area than the space around them, so
    // the most frequent colour is the background, whatever the skin.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++colours[picture.pixel(x, y)];
    const QColor background(std::max_element(colours.begin(), colours.end(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first);
    // Only the columns the hint takes up are searched, so that a mark further right in the line is
    // not counted as lettering.
    const int textWidth = line->fontMetrics().horizontalAdvance(line->text());
    int inkRows = 0;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < std::min(picture.width(), textWidth) && !ink; ++x) {
            const QColor c(picture.pixel(x, y));
            // A pixel is ink when its red, green and blue together differ from the background by
            // more than 90. The grey 128 on white differs by 3 x 127 = 381 and counts; a faint
            // edge of 230 differs by 75 and does not.
            ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                      std::abs(c.blue() - background.blue()) >
                  90;
        }
        inkRows += ink ? 1 : 0;
    }
    // The letters must fill at least as many rows as a capital is high. Text cut off by padding
    // leaves fewer.
    QVERIFY2(
        inkRows >= line->fontMetrics().capHeight(),
        qPrintable(
            QString("%1 rows of ink for letters %2 high").arg(inkRows).arg(line->fontMetrics().capHeight())));
}

void TestMainWindow::spaceIsUsed_data()
{
    keywordHintHasRoom_data();
}

// The result page's titles take the width the row has free; the list's title
// column gets more than the folder's; the splitter's handle is seen and moves.
void TestMainWindow::spaceIsUsed()
{
    QFETCH(QString, skin);
    auto frm = NewWindow();
    frm->Engine()->SetSkin(skin);
    WaitForWelcome(*frm);
    QWebEngineView* wbMain = frm->CenterView()->wbMain();
    frm->DoSearch("love", 1);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    // A page 100 pixels narrower takes them all from the title.
    const QString widths = "(function(){var out=[];var parts=document.getElementById('row0').children;"
                           "for(var i=0;i<parts.length;i++)out.push(parts[i].getBoundingClientRect().width);"
                           "return out;})()";
    const QVariantList wide = Js(wbMain, widths).toList();
    // A body 700 pixels wide is set to "600px". Measuring an element makes the browser lay the
    // page out first, so the second list already holds the new widths without a wait. The style is
    // cleared afterwards to give the page its own width back.
    Js(wbMain, "document.body.style.width=(document.body.clientWidth-100)+'px'");
    const QVariantList narrow = Js(wbMain, widths).toList();
    Js(wbMain, "document.body.style.width=''");
    QCOMPARE(narrow.size(), wide.size());
    for (int i = 0; i < wide.size(); ++i) {
        // Part 1 must lose 100 pixels and each other part 0, with one pixel allowed for rounding.
        // A part that shrinks along with the title, or a title of fixed width, fails by its own
        // number.
        const double lost = wide[i].toDouble() - narrow[i].toDouble();
        // The second part is the title.
        QVERIFY2(std::abs(lost - (i == 1 ? 100 : 0)) <= 1,
                 qPrintable(QString("part %1 lost %2 pixels").arg(i).arg(lost)));
    }

    auto* list = frm->findChild<QTreeView*>("lvDL");
    const QHeaderView* header = list->header();
    QVERIFY2(header->sectionSize(0) > header->sectionSize(1),
             qPrintable(QString("%1 against %2").arg(header->sectionSize(0)).arg(header->sectionSize(1))));
    // The columns together are exactly as wide as the list: no empty strip at the right and
    // nothing to scroll to sideways.
    QCOMPARE(header->length(), list->viewport()->width());

    auto* splitter = frm->findChild<QSplitter*>("splBottom");
    QSplitterHandle* handle = splitter->handle(1);
    QVERIFY(handle->isVisible());
    QVERIFY(handle->height() >= 6 && handle->width() > 100);
    // The grip stands out from the handle's own background.
    const QImage picture = handle->grab().toImage();
    // Compares the middle of the handle with a point near its left end in the same row, by grey
    // value from 0 to 255, so the test holds for light and dark skins alike.
    const QColor grip(picture.pixel(picture.width() / 2, picture.height() / 2));
    const QColor edge(picture.pixel(2, picture.height() / 2));
    QVERIFY2(std::abs(qGray(grip.rgb()) - qGray(edge.rgb())) >= 30,
             qPrintable(QString("grip %1 on %2").arg(grip.name(), edge.name())));
    // Dragged up by 40 pixels, the panel below grows by as much.
    const QList<int> before = splitter->sizes();
    const QPoint middle = handle->rect().center();
    // Press, two moves and release go to the handle itself, with positions relative to it. The
    // second entry of sizes() is the panel below, so dragging up must make it larger.
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle - QPoint(0, 20));
    QTest::mouseMove(handle, middle - QPoint(0, 40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(0, 40));
    const QList<int> after = splitter->sizes();
    QVERIFY2(after[1] - before[1] >= 30, qPrintable(QString("%1 -> %2").arg(before[1]).arg(after[1])));
}
