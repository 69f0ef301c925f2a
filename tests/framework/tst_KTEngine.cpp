// The application engine on a real window: skins and languages with their
// menus and events, the title, message boxes that remember, page addresses
// with their request parameters, and program links.
#include "HermeticEnv.h"
#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLang.h"
#include "KTMultiLangData.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "UrlRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// Runs the application engine against a small real window and checks what a user would see of it:
// menus, style sheet, label text, title, message boxes and opened addresses. The engine and the
// tests share the global settings, so const.dat is written and loaded before an engine is made.
// The host joins engine, translator and menus but leaves the engine's Loaded() to its creator,
// which lets a test first put files, settings or a window title in place. Opened addresses are
// collected by the UrlRecorder.
class TfrmHost : public QMainWindow
{
    Q_OBJECT
public:
    TfrmHost()
    {
        setObjectName("frmHost");
        lblHello = new QLabel("Hello", this);
        // The Klingon.lan written in languagesSwitchAndFallBack names this label as lblHello.text
        // under [TfrmHost], so name and key have to change together.
        lblHello->setObjectName("lblHello");
        setCentralWidget(lblHello);
        miSkins = new QMenu("Skins", this);
        miLanguages = new QMenu("Languages", this);
        data = new TKTMultiLangData(this);
        // The built-in texts answer for a key that the chosen language file lacks.
        data->SetDefaultData(BuiltInLanguageData());
        engine = new TKTEngine(this);
        // Engine and translator get the same data object; that is how a language chosen through
        // the engine reaches the label.
        engine->SetLanguageData(data);
        engine->SetSkinMenuItem(miSkins);
        engine->SetLanguageMenuItem(miLanguages);
        translator = new TKTMultiLang(this);
        translator->SetLanguageData(data);
        translator->Loaded();
    }
    QLabel* lblHello;
    QMenu* miSkins;
    QMenu* miLanguages;
    TKTMultiLangData* data;
    TKTEngine* engine;
    TKTMultiLang* translator;
};

class TestKTEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyDefaultSkinHidesTheMenu();
    void skinsLoadAndSwitch();
    void languagesSwitchAndFallBack();
    void titleAndNoAutoTitle();
    void messageBoxRemembersItsAnswer();
    void pageAddresses_data();
    void pageAddresses();
    void requestParametersInOrder();
    void programLinksOpenPages();

private:
    void WriteConst(const QByteArray& extra = QByteArray());
    std::unique_ptr<TfrmHost> CreateHost();
    QString Program() const { return m_env->ProgramDir() + "/"; }

    // Members are destroyed in reverse order, so the recorder goes before the environment, as in
    // cleanup().
    std::unique_ptr<HermeticEnv> m_env;
    std::unique_ptr<UrlRecorder> m_urls;
};

// Runs before each test and again for each data row. The environment has to come first, because
// WriteConst writes into its program folder.
void TestKTEngine::init()
{
    m_env = std::make_unique<HermeticEnv>();
    WriteConst();
    m_urls = std::make_unique<UrlRecorder>(QStringList{"http", "https", "file"});
}

void TestKTEngine::cleanup()
{
    m_urls.reset();
    // The application object outlives a single test, so a skin's style sheet would otherwise stay
    // on for the next one.
    qApp->setStyleSheet(QString());
    // The settings belong to files inside the environment, so they are let go before it is.
    FreeSettings();
    m_env.reset();
}

// Replaces const.dat and loads the settings afresh; call GetSettings() again afterwards instead of
// keeping an older pointer. The extra text lands at the end of [setting], so it must be whole
// key=value lines, each with its line end.
void TestKTEngine::WriteConst(const QByteArray& extra)
{
    FreeSettings();
    HermeticEnv::WriteFile(
        Program() + "const.dat",
        "[setting]\nApp.Name=Tunewell\nApp.Ver=1.2.3.4\nApp.ConfigPath=twtest\nApp.SubVer=7\n"
        "App.MagicWord=tunewell\n" +
            extra);
    InitSettings(QString(), m_env->ProgramDir());
}

// Files and settings that the engine should find at its start must be in place before this call,
// since Loaded() runs here.
std::unique_ptr<TfrmHost> TestKTEngine::CreateHost()
{
    auto host = std::make_unique<TfrmHost>();
    host->engine->Loaded();
    return host;
}

void TestKTEngine::onlyDefaultSkinHidesTheMenu()
{
    auto host = CreateHost();
    QCOMPARE(host->engine->SkinList(), QStringList{"Default"});
    QVERIFY(!host->miSkins->menuAction()->isVisible());
    QCOMPARE(host->engine->Skin(), QString("Default"));
    QCOMPARE(GetSettings()->GetSettingString("Skin"), QString("Default"));
}

void TestKTEngine::skinsLoadAndSwitch()
{
    // A skin has up to two files: NAME.skn for the program's own form and NAME.nsf.skn for the
    // native frame. Night has just the second, Blue has both and still makes one list entry, and
    // notes.txt makes none.
    HermeticEnv::WriteFile(Program() + "skins/Night.nsf.skn", "QLabel { color: #010203; }");
    HermeticEnv::WriteFile(Program() + "skins/Blue.skn", "QLabel { color: blue; }");
    HermeticEnv::WriteFile(Program() + "skins/Blue.nsf.skn", "QLabel { color: navy; }");
    HermeticEnv::WriteFile(Program() + "skins/notes.txt", "not a skin");
    GetSettings()->SetSettingstring("Skin", "Night");
    auto host = CreateHost();
    QCOMPARE(host->engine->SkinList(), (QStringList{"Default", "Blue", "Night"}));
    QCOMPARE(host->engine->Skin(), QString("Night"));
    QVERIFY(!host->engine->SkinFormEnabled()); // only the native-frame form exists
    QCOMPARE(qApp->styleSheet(), QString("QLabel { color: #010203; }"));
    QVERIFY(host->miSkins->menuAction()->isVisible());
    QCOMPARE(host->miSkins->actions().size(), 3);
    // The menu follows SkinList(), so index 2 is Night and index 1 is Blue.
    QVERIFY(host->miSkins->actions().at(2)->isChecked());

    // The spy starts after Loaded(), so the skin set at start-up is not counted.
    QSignalSpy changed(host->engine, &TKTEngineCore::SkinChanged);
    // Choosing the current skin again is no change and sends no signal.
    host->engine->SetSkin("Night");
    QCOMPARE(changed.count(), 0);
    host->miSkins->actions().at(1)->trigger(); // Blue, from the menu
    QCOMPARE(changed.count(), 1);
    QVERIFY(host->engine->SkinFormEnabled());
    // With both files present the plain one wins: blue from Blue.skn, not navy from Blue.nsf.skn.
    QCOMPARE(qApp->styleSheet(), QString("QLabel { color: blue; }"));
    QCOMPARE(GetSettings()->GetSettingString("Skin"), QString("Blue"));
    QVERIFY(host->miSkins->actions().at(1)->isChecked());

    // Put into a path, this name would lead back to the existing Blue.skn. It is no entry of the
    // list, so the engine goes to Default, clears the style sheet and reports a second change.
    host->engine->SetSkin("../skins/Blue");
    QCOMPARE(host->engine->Skin(), QString("Default"));
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(changed.count(), 2);
}

void TestKTEngine::languagesSwitchAndFallBack()
{
    // QFile::copy does not create folders.
    QDir().mkpath(Program() + "lang");
    QVERIFY(QFile::copy(qEnvironmentVariable("TW_SOURCE_DIR") + "/data/lang/Deutsch.lan",
                        Program() + "lang/Deutsch.lan"));
    // Holds just a translator and one label, so the other texts have to come from the built-in
    // data.
    HermeticEnv::WriteFile(Program() + "lang/Klingon.lan",
                           "[Info]\nTranslator=Worf\n[TfrmHost]\nlblHello.text=nuqneH\n");
    auto host = CreateHost();
    // English is listed first although no file was written for it.
    QCOMPARE(host->engine->LanguageList(), (QStringList{"English", "Deutsch", "Klingon"}));
    QCOMPARE(host->engine->Language(), QString("English"));
    QCOMPARE(host->engine->GetAppString("Status.Ready"), QString("Ready"));

    QSignalSpy changed(host->engine, &TKTEngineCore::LanguageChanged);
    host->miLanguages->actions().at(2)->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(host->lblHello->text(), QString("nuqneH"));
    QCOMPARE(host->engine->LanguageTranslator(), QString("Worf"));
    QCOMPARE(host->engine->GetLibString("btnOk.Caption"), QString("&Ok")); // missing key: built-in text

    host->engine->SetLanguage("Deutsch");
    QCOMPARE(host->engine->GetAppString("Status.Ready"), QString("Bereit"));
    QCOMPARE(host->engine->GetLibStringEx("TfrmKTAboutForm.CopyRightLine2", {"9.9"}),
             QString("Version: 9.9"));
    // The label is back at the text it was built with; nuqneH does not linger after the switch.
    QCOMPARE(host->lblHello->text(), QString("Hello"));
    QCOMPARE(GetSettings()->GetSettingString("Language"), QString("Deutsch"));

    host->engine->SetLanguage("Deutsch");
    // Klingon was the first change and Deutsch the second; the repeated Deutsch adds none, so
    // English below makes three.
    QCOMPARE(changed.count(), 2);
    host->engine->SetLanguage("English");
    QCOMPARE(changed.count(), 3);
    QCOMPARE(host->engine->GetAppString("Status.Ready"), QString("Ready"));
    QCOMPARE(host->engine->LanguageTranslator(), QString());
    QCOMPARE(GetSettings()->GetSettingString("Language"), QString("English"));
    QVERIFY(host->miLanguages->actions().at(0)->isChecked());
}

void TestKTEngine::titleAndNoAutoTitle()
{
    auto host = CreateHost();
    QSignalSpy titled(host->engine, &TKTEngineCore::TitleChanged);
    // The engine finishes its start later, from the event loop, and the title is only checked once
    // that is done.
    QTRY_VERIFY(!host->engine->InInited());
    QCOMPARE(host->windowTitle(), QString("Tunewell  1.2.3.4"));
    QCOMPARE(titled.count(), 1);
    host->engine->SetTitleIncludeVer(false);
    QCOMPARE(host->windowTitle(), QString("Tunewell"));

    WriteConst("App.NoAutoTitle=1\n");
    // CreateHost() does not fit here: the window needs its own title before Loaded() runs.
    auto designed = std::make_unique<TfrmHost>();
    designed->setWindowTitle("As designed");
    designed->engine->Loaded();
    QTRY_VERIFY(!designed->engine->InInited());
    QCOMPARE(designed->windowTitle(), QString("As designed"));
    // The engine still composes its title; App.NoAutoTitle only keeps it off the window.
    QCOMPARE(designed->engine->AppTitle(), QString("Tunewell  1.2.3.4"));
}

void TestKTEngine::messageBoxRemembersItsAnswer()
{
    auto host = CreateHost();
    int shown = 0;
    QString shownText;
    // Plays the user: ticks "do not display again" and presses No.
    auto answerWithTick = [&](bool tick) {
        // Queued, because ShowMessageEx blocks until the box closes; the timer fires inside the
        // box's own event loop. So answerWithTick must come before the call. The tick is copied,
        // since the parameter is gone by then.
        QTimer::singleShot(0, [&, tick] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            ++shown;
            shownText = box->text();
            // The text can be selected and copied, as a path or address in it must be.
            QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
            if (tick)
                box->checkBox()->setChecked(true);
            // The button is found by its role, so its caption and language do not matter.
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::NoRole)
                    button->click();
        });
    };
    answerWithTick(true);
    QCOMPARE(host->engine->ShowMessageEx("MsgBox.RemoveTask", {}, 24, TMsgDlgType::mtInformation,
                                         mbYes | mbNo, 0, false),
             int(mrNo));
    QCOMPARE(shown, 1);
    QCOMPARE(shownText, QString("Are you sure to stop this running task?"));
    // No answer is queued for this call or the next, so neither may open a box. With 0 as the
    // sixth argument the remembered No comes back.
    QCOMPARE(host->engine->ShowMessageEx("MsgBox.RemoveTask", {}, 24, TMsgDlgType::mtInformation,
                                         mbYes | mbNo, 0, false),
             int(mrNo));
    // A sixth argument other than 0 is returned in place of the remembered answer.
    QCOMPARE(host->engine->ShowMessageEx("MsgBox.RemoveTask", {}, 24, TMsgDlgType::mtInformation,
                                         mbYes | mbNo, mrYes, false),
             int(mrYes));
    QCOMPARE(shown, 1);

    GetSettings()->ClearShowAgainFlag();
    answerWithTick(false);
    // A key without text shows as its own name behind [LibRes].
    host->engine->ShowMessageEx("Missing.Key", {"x"}, 24, TMsgDlgType::mtWarning, mbYes | mbNo, 0, true);
    QCOMPARE(shown, 2);
    QCOMPARE(shownText, QString("[LibRes]Missing.Key"));
    QVERIFY(GetSettings()->GetMessageShowAgainFlag(24)); // not ticked: nothing stored
}

void TestKTEngine::pageAddresses_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("withParameters");
    QTest::newRow("local file, no parameters") << QByteArray("URL.help=%EXEPATH%/res/help.html\n") << "help"
                                               << "PROGRAM/res/help.html"
                                               << "PROGRAM/res/help.html";
    QTest::newRow("plain address") << QByteArray("URL.home=http://h/home\n") << "home"
                                   << "http://h/home"
                                   << "http://h/home?ACTION=home&";
    // The parameters are joined by what the address already has: a ? if it has none, an & after a
    // query, nothing after a closing ?.
    QTest::newRow("with a query") << QByteArray("URL.home=https://h/p?x=1\n") << "home"
                                  << "https://h/p?x=1"
                                  << "https://h/p?x=1&ACTION=home&";
    QTest::newRow("ending in ?") << QByteArray("URL.home=http://h/p?\n") << "home"
                                 << "http://h/p?"
                                 << "http://h/p?ACTION=home&";
    // A value of spaces counts as not set, so URL.Redirect steps in, and ACTION still names the
    // page that was asked for.
    QTest::newRow("redirect for blank") << QByteArray("URL.eula=  \nURL.Redirect=http://h/r\n") << "eula"
                                        << "http://h/r"
                                        << "http://h/r?ACTION=eula&";
    QTest::newRow("nothing at all") << QByteArray() << "eula"
                                    << ""
                                    << "";
}

void TestKTEngine::pageAddresses()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, page);
    QFETCH(QString, plain);
    QFETCH(QString, withParameters);
    WriteConst(setting);
    TKTEngineCore engine;
    // The data function runs before init(), when the row's program folder does not exist yet, so
    // the real path is filled in here.
    plain.replace("PROGRAM", m_env->ProgramDir());
    withParameters.replace("PROGRAM", m_env->ProgramDir());
    QCOMPARE(engine.GetURL(page, false), plain);
    const QString url = engine.GetURL(page, true);
    // Only the beginning is compared, as values such as the day and the run count follow it.
    QVERIFY2(url.startsWith(withParameters) || (url.isEmpty() && withParameters.isEmpty()), qPrintable(url));
    // Rows without ACTION= want the same address from both calls. This also decides the row
    // "nothing at all", because any string starts with an empty one.
    QCOMPARE(url == plain, !withParameters.contains("ACTION="));
}

void TestKTEngine::requestParametersInOrder()
{
    WriteConst("Language=Deutsch\n");
    HermeticEnv::WriteFile(Program() + "channel", "\"C:\\Setup\\tw_partner.exe\"\n");
    TKTEngineCore engine;
    const QString query = engine.GetURLParam();
    static const QRegularExpression shape("^(\\d{5})&PID=tunewell&LANG=Deutsch&DAY=(\\d+)&RUNTIME=(\\d+)&VER="
                                          "01020304&SVER=7&WVER=(\\d+_\\d+_[^&]*)"
                                          "&WLANG=(\\d+)&CHL=([0-9A-F]+)$");
    const QRegularExpressionMatch m = shape.match(query);
    QVERIFY2(m.hasMatch(), qPrintable(query));
    QCOMPARE(m.captured(3), QString::number(GetSettings()->RunTimes()));
    QCOMPARE(m.captured(6), LowBytesToHex("tw_partner.exe", 14));

    // A channel file of one endless line: only its bounded start is read,
    // so the page addresses stay short.
    HermeticEnv::WriteFile(Program() + "channel", QByteArray(3 * 1024 * 1024, 'c') + "\n");
    const QString bounded = engine.GetURLParam();
    QVERIFY2(bounded.size() < 1000, qPrintable(bounded.left(200)));
    QVERIFY(bounded.endsWith("&CHL=" + LowBytesToHex(QString(64, QLatin1Char('c')), 64)));

    QFile::remove(Program() + "channel");
    QVERIFY(engine.GetURLParam().endsWith("&CHL=" + LowBytesToHex("unknow", 6)));
    WriteConst("App.PID=prod 1\nApp.MagicWord=tunewell\n");
    QVERIFY(engine.GetURLParam().contains("&PID=prod+1&"));
}

void TestKTEngine::programLinksOpenPages()
{
    WriteConst("URL.support=http://h/support\n");
    auto host = CreateHost();
    // False means the address is not one of the program's links, and nothing is opened for it.
    QVERIFY(!host->engine->WebBeforeNavigate2("http://h/elsewhere"));
    QVERIFY(m_urls->opened.isEmpty());
    QVERIFY(host->engine->WebBeforeNavigate2("DORN:open?PAGE=support&x=1"));
    QCOMPARE(m_urls->opened.size(), 1);
    QVERIFY(m_urls->opened.first().startsWith("http://h/support?ACTION=support&"));
    // The scheme matches in either case, and an unknown command is still taken as handled, yet
    // opens nothing.
    QVERIFY(host->engine->WebBeforeNavigate2("dorn:nothing"));
    QCOMPARE(m_urls->opened.size(), 1);
}

// Widgets and style sheets need the QApplication that this macro creates.
QTEST_MAIN(TestKTEngine)
#include "tst_KTEngine.moc"
