// The real main window under a virtual display, against a real
// tunewell-sitesim: searches from the keyword box and the page's own links,
// the advanced search, categories, the hot songs page (whose script cannot
// issue commands, while a click can), closing and exiting, the download list
// panel, and a language switch over run-time texts.
#include "CenterView.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTEngine.h"
#include "KTMsgDlg.h"
#include "KTSettings.h"
#include "KTWebPage.h"
#include "MainWindow.h"
#include "PrepareDownloadDialog.h"
#include "RecordingPreviewPlayer.h"
#include "SearchFrame.h"
#include "SiteSim.h"
#include "StatusForm.h"
#include "WebClick.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

constexpr int kPageTimeout = 30000;

// The page's current HTML, as the browser holds it now.
QString Html(QWebEngineView* view)
{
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

void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), to + QLatin1Char('/') + name);
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        CopyFolder(source.filePath(name), to + QLatin1Char('/') + name);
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
    void advancedSearchForm();
    void categoryAndItsSong();
    void hotSongsAndPageKeys();
    void hotPageScriptCannotCommand();
    void closeKeepsRunningExitEnds();
    void downloadListChoiceIsKept();
    void languageSwitchKeepsRunTimeTexts();
    void windowRules();

private:
    std::unique_ptr<TfrmMain> NewWindow();
    void ClickMenuRow(TfrmMain& frm, int row);
    void WaitForWelcome(TfrmMain& frm);

    TSiteSim m_site;
    QList<TSiteSim::TSong> m_catalogue;
    std::unique_ptr<HermeticEnv> m_env;
    QStringList m_messages;
    int m_answer = mrOk;
};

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
    // The shipped constants, moved to this test's site.
    QString constants = QString::fromUtf8(HermeticEnv::ReadFile(program + QStringLiteral("/const.dat")));
    HermeticEnv::WriteFile(program + QStringLiteral("/const.dat"), m_site.Rebase(constants).toUtf8());
    InitSettings(QString(), program);
    m_messages.clear();
    m_answer = mrOk;
}

void TestMainWindow::cleanup()
{
    qApp->setStyleSheet(QString());
    FreeSettings();
    m_env.reset();
}

std::unique_ptr<TfrmMain> TestMainWindow::NewWindow()
{
    auto frm = std::make_unique<TfrmMain>();
    frm->Engine()->MessageDialogOverride = [this](const QString& text, bool& ticked) {
        ticked = false;
        m_messages.append(text);
        return m_answer;
    };
    return frm;
}

void TestMainWindow::WaitForWelcome(TfrmMain& frm)
{
    frm.show();
    frm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    QWebEngineView* wbMain = frm.CenterView()->wbMain();
    QTRY_COMPARE_WITH_TIMEOUT(wbMain->url().fileName(), QString("welcome.html"), kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("Welcome to"), kPageTimeout);
}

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
    QTRY_VERIFY_WITH_TIMEOUT(wbMain->url().path().endsWith("res/loading.html") &&
                                 Html(wbMain).contains("<title>Loading"),
                             kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    const QString first = Html(wbMain);
    QVERIFY(first.contains("<span>love</span>"));
    QVERIFY(first.contains("<b class=\"current\">1</b>"));
    QCOMPARE(frm->CurrentInfo().Keyword, QString("love"));
    QCOMPARE(frm->CurrentInfo().Page, 1);
    QCOMPARE(box->itemText(0), QString("love"));
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());

    // The page's own link to page 2.
    const QString row0 = Js(wbMain, "document.querySelector('#row0 .title').textContent").toString();
    QVERIFY(Js(wbMain, "!!document.querySelector('a.page[href$=\"PAGE=2\"]')").toBool());
    Js(wbMain, "document.querySelector('a.page[href$=\"PAGE=2\"]').click()");
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("<b class=\"current\">2</b>"), kPageTimeout);
    QCOMPARE(frm->CurrentInfo().Page, 2);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbMain).contains("id=\"row0\""), kPageTimeout);
    QVERIFY(Js(wbMain, "document.querySelector('#row0 .title').textContent").toString() != row0);

    // Play goes to the player with the song's title and marks the row. What the
    // window tells its player is recorded here; the strip itself has its own tests.
    TRecordingPreviewPlayer player;
    frm->SetPreviewPlayer(&player);
    const QString title = Js(wbMain, "document.querySelector('#row1 .title').textContent").toString();
    const QString href = Js(wbMain, "document.querySelector('#row1 a.play').getAttribute('href')").toString();
    const QString id = QRegularExpression("ID=([^&]+)").match(href).captured(1);
    QVERIFY(!id.isEmpty());
    Js(wbMain, "document.querySelector('#row1 a.play').click()");
    QTRY_VERIFY_WITH_TIMEOUT(player.Calls.contains("GetFlv(" + id + ")"), kPageTimeout);
    QCOMPARE(player.Calls.mid(0, 3),
             QStringList({"SetFlashVar(callbackvar,Stop,)", "SetFlashVar(callbackvar,Title," + title + ")",
                          "SetFlashVar(callbackvar,Wait,)"}));
    QCOMPARE(frm->CurrentInfo().PID, 1);
    QCOMPARE(frm->CurrentInfo().URLInfo.Id, id);
    QTRY_VERIFY(Js(wbMain, "document.querySelector('#row1').classList.contains('playing')").toBool());
    // The page stayed where it was.
    QVERIFY(Html(wbMain).contains("<b class=\"current\">2</b>"));
}

void TestMainWindow::advancedSearchForm()
{
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    ClickMenuRow(*frm, 1);
    QCOMPARE(view->ActivePage(), 3);
    QVERIFY(!frm->findChild<QWidget*>("pnlNormal")->isVisible());

    // An empty form is refused.
    QTest::mouseClick(view->findChild<QPushButton*>("btnAdvSearch"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().startsWith("Please enter one of Artist"));
    QCOMPARE(view->ActivePage(), 3);

    const QString artist = m_catalogue.first().Artist;
    auto* edtArtist = view->findChild<QLineEdit*>("edtArtist");
    QTest::keyClicks(edtArtist, artist);
    QTest::keyClick(edtArtist, Qt::Key_Return);
    QCOMPARE(view->ActivePage(), 0);
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());
    QCOMPARE(frm->CurrentInfo().Keyword, artist + " ");
    QCOMPARE(frm->findChild<QComboBox*>("cbKeyword")->currentText(), "Advance Search:" + artist + " ");
    QTRY_VERIFY_WITH_TIMEOUT(Html(view->wbMain()).contains("id=\"row0\""), kPageTimeout);
    QVERIFY(Html(view->wbMain()).contains(m_catalogue.first().Title.toHtmlEscaped()));
}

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
    QCOMPARE(view->Categories().CategoryID(), 0);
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
    QWebEngineView* wbHome = view->wbHome();
    QTRY_COMPARE_WITH_TIMEOUT(wbHome->url().path(), QString("/hot"), kPageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Html(wbHome).contains("ACTION=Search"), kPageTimeout);

    // Neither Backspace nor F5 reloads or leaves a page.
    QWebEngineView* wbMain = view->wbMain();
    QSignalSpy loads(wbMain, &QWebEngineView::loadStarted);
    QWidget* keys = wbMain->focusProxy() ? wbMain->focusProxy() : wbMain;
    QTest::keyClick(keys, Qt::Key_F5);
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::qWait(500);
    QCOMPARE(loads.count(), 0);

    // A song of the hot list the user clicks starts a search for it.
    const QString song =
        Js(wbHome, "document.querySelector('a[href*=\"ACTION=Search\"]').textContent").toString();
    QVERIFY(!song.isEmpty());
    QVERIFY(ClickElement(wbHome, "a[href*=\"ACTION=Search\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(view->ActivePage(), 0, kPageTimeout);
    QVERIFY(frm->findChild<QWidget*>("pnlNormal")->isVisible());
    QVERIFY2(frm->CurrentInfo().Keyword.startsWith(song), qPrintable(frm->CurrentInfo().Keyword));
    // The hot page itself stayed where it was.
    QCOMPARE(wbHome->url().path(), QString("/hot"));
}

// The hot songs are the site's page: its script navigating to a command link
// (by location or by a click of its own) is refused, again and again, while
// the user's own click on the same link still searches.
void TestMainWindow::hotPageScriptCannotCommand()
{
    GetSettings()->SetSettingstring("URL.HomeURL", m_site.Url("/hot?push=1"));
    auto frm = NewWindow();
    WaitForWelcome(*frm);
    TfrmCenterView* view = frm->CenterView();
    const QString keyword = frm->CurrentInfo().Keyword;
    QWebEngineView* wbHome = view->wbHome();
    auto* page = qobject_cast<TKTWebPage*>(wbHome->page());
    QVERIFY(page);
    QSignalSpy refused(page, &TKTWebPage::CommandRefused);
    frm->findChild<QAction*>("actHotSongs")->trigger();
    QCOMPARE(view->ActivePage(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(wbHome->url().path(), QString("/hot"), kPageTimeout);
    // Both ways of the script's are tried and refused.
    QTRY_VERIFY_WITH_TIMEOUT(refused.size() >= 4, kPageTimeout);
    QVERIFY(refused.first().first().toUrl().toString().contains("ACTION=Search"));
    QCOMPARE(view->ActivePage(), 1);
    QCOMPARE(frm->CurrentInfo().Keyword, keyword);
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
    QTRY_VERIFY(!frm->isVisible() || frm->isMinimized());
    QVERIFY(frm->TrayIcon()->isVisible());
    frm->findChild<QAction*>("actOpen")->trigger();
    QTRY_VERIFY(frm->isVisible() && !frm->isMinimized());
    QVERIFY(m_messages.isEmpty());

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
    frm->Download(song);
    QTRY_VERIFY_WITH_TIMEOUT(frm->Session().IsDownloading(), kPageTimeout);
    frm->Session().SetMaxTasks(4);

    // Exit while a task downloads asks; Cancel keeps everything, but the limit is written.
    m_answer = mrCancel;
    frm->findChild<QAction*>("actExit")->trigger();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first(), QString("There are some tasks still running. Exit anyway?"));
    QVERIFY(frm->isVisible());
    QVERIFY(frm->Session().IsDownloading());
    QCOMPARE(GetSettings()->GetSettingInteger("Settings.MaxTasks"), 4);

    // OK ends the event loop: the program ends, the task list is saved.
    m_answer = mrOk;
    QTimer::singleShot(0, frm.get(), [&] { frm->findChild<QAction*>("actExit")->trigger(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(!frm->isVisible());
    QVERIFY(!frm->Session().IsDownloading());
    QVERIFY(QFile::exists(frm->Session().TaskListFileName()));
    QVERIFY(HermeticEnv::ReadFile(frm->Session().TaskListFileName()).contains(song.Id.toUtf8()));
}

void TestMainWindow::downloadListChoiceIsKept()
{
    {
        auto frm = NewWindow();
        WaitForWelcome(*frm);
        auto* panel = frm->findChild<QWidget*>("pnlDownloadList");
        auto* splitter = frm->findChild<QSplitter*>("splBottom");
        QVERIFY(panel->isVisible());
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
    QVERIFY(!frm->ListVisible());
    // The status line's link brings it back.
    QTest::mouseClick(frm->findChild<QLabel*>("lblDownloadList"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QCOMPARE(GetSettings()->GetSettingBool("Settings.DownloadListVisible"), true);
}

void TestMainWindow::languageSwitchKeepsRunTimeTexts()
{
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
    searchFrame->SaveKeyword("alpha");
    searchFrame->SaveKeyword("beta");
    searchFrame->LoadKeywords();
    searchFrame->SetKeyword("typed text");
    frm->SetStatusInfo("Busy with something");
    edition->setCurrentIndex(2);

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
    QCOMPARE(frm->minimumWidth(), 800);
    QCOMPARE(frm->maximumWidth(), 800);
    QCOMPARE(frm->minimumHeight(), 600);
    QCOMPARE(frm->height(), GetSettings()->GetSettingInteger("MainForm.Height"));
    QCOMPARE(frm->findChild<QWidget*>("pnlPlayerContainer")->height(), 75);
    QCOMPARE(frm->CurrentInfo().FlashPlayerWidth, 800);
    QCOMPARE(frm->CurrentInfo().FlashPlayerHeight, 70);

    frm->setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(!(frm->windowState() & Qt::WindowMaximized));

    // Always on top: one action, checked in both menus; the window keeps its place.
    const QPoint place = frm->pos();
    auto* onTop = frm->findChild<QAction*>("actAlwaysOnTop");
    onTop->trigger();
    QVERIFY(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(onTop->isChecked());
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
    QCOMPARE(repeats.Calls.last(), QString("SetRepeatMode(3)"));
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

int main(int argc, char** argv)
{
    RegisterProgramUrlSchemes();
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MainWindow.moc"
