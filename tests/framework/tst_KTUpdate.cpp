// The update check against a real tunewell-sitesim on loopback: answers,
// remote settings, the dialog's outcomes, the countdown and cancelling.
#include "HermeticEnv.h"
#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLangData.h"
#include "KTSettings.h"
#include "KTUpdateAnswer.h"
#include "KTUpdateForm.h"
#include "KTUtils.h"
#include "SiteSim.h"
#include "UrlRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives the update check from a request to the site through to stored settings, dialog and opened
// page. One simulated site serves the whole run, while init() gives each test a fresh environment
// and page recorder. A test then calls Configure(), which points the program at the site, with the
// wanted answer spelled out in the query, and builds the engine; engine, settings and Dialog() can
// be used only after that. The tests of single answer lines skip the network and hand their text
// straight to TKTUpdateAnswer::Apply().
class TestKTUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void remoteSettings_data();
    void updateAddressStaysLocal();
    void remoteSettings();
    void newerVersionOnRequest();
    void magicWordInOtherCaseIsAccepted();
    void wrongMagicWordIsANetworkFailure();
    void deadServerShowsNetError();
    void enterAnswersWithTheShownOk_data();
    void enterAnswersWithTheShownOk();
    void automaticChecks();
    void autoCloseCountdown();
    void escapeWhileConnectingEndsTheCheck();
    void cacheDownloadsOncePerAddress();

private:
    // updateQuery is put behind "/update" and picks the site's answer: "?result=1" asks for
    // /update?result=1, an empty one for plain /update. extra goes into const.dat as it is, so
    // each of its lines needs its own line end.
    void Configure(const QString& updateQuery, const QByteArray& extra = QByteArray());
    // Searched anew at each call, since a test may delete one dialog and get another. Null means
    // no dialog exists, which differs from one that exists but is hidden. m_host must be set.
    TfrmKTUpdateForm* Dialog() const { return m_host->findChild<TfrmKTUpdateForm*>(); }
    // Do not keep the pointer across FreeSettings(); automaticChecks() frees and reloads the
    // settings midway.
    TKTSettings* Settings() const { return GetSettings(); }

    TSiteSim m_site;
    std::unique_ptr<HermeticEnv> m_env;
    std::unique_ptr<QMainWindow> m_host;
    // Data and engine are handed m_host as parent and go with it, so both pointers are stale after
    // m_host.reset() until the next Configure().
    TKTMultiLangData* m_data = nullptr;
    TKTEngine* m_engine = nullptr;
    std::unique_ptr<UrlRecorder> m_pages;
};

void TestKTUpdate::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, as none could get an answer.
    QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
}

void TestKTUpdate::init()
{
    m_env = std::make_unique<HermeticEnv>();
    m_pages = std::make_unique<UrlRecorder>();
}

void TestKTUpdate::cleanup()
{
    // Runs after a failed test too. The window goes first and takes engine and dialog along while
    // the settings still exist; the environment with the files goes last.
    m_pages.reset();
    m_host.reset();
    FreeSettings();
    m_env.reset();
}

void TestKTUpdate::Configure(const QString& updateQuery, const QByteArray& extra)
{
    // App.MagicWord is what an answer's magicword is held against. The file must be complete
    // before InitSettings() reads it.
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/const.dat",
                           "[setting]\nApp.Name=Tunewell\nApp.Ver=1.0.0.1\nApp.ConfigPath=twtest\n"
                           "App.MagicWord=tunewell\nURL.Update=" +
                               m_site.Url("/update" + updateQuery).toUtf8() + "\n" + extra);
    InitSettings(QString(), m_env->ProgramDir());
    m_host = std::make_unique<QMainWindow>();
    m_data = new TKTMultiLangData(m_host.get());
    // The added caption gives autoCloseCountdown() a known text to look for.
    m_data->SetDefaultData(BuiltInLanguageData() + "\n[LibRes]\nlblTimer.Caption=Closing in {1}\n");
    m_engine = new TKTEngine(m_host.get());
    m_engine->SetLanguageData(m_data);
}

void TestKTUpdate::remoteSettings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("stored");
    QTest::newRow("page address") << "__MODIFY__.URL.help=https://h/help"
                                  << "URL.help"
                                  << "https://h/help";
    QTest::newRow("pattern") << "__modify__.Pattern.title=<b>(.*)</b>"
                             << "Pattern.title"
                             << "<b>(.*)</b>";
    QTest::newRow("search address") << "__MODIFY__.SearchKeyURL=http://h/s?q="
                                    << "SearchKeyURL"
                                    << "http://h/s?q=";
    QTest::newRow("banner") << "banner.Main.RemoteURL=http://h/b.html"
                            << "banner.Main.RemoteURL"
                            << "http://h/b.html";
    QTest::newRow("local page refused") << "__MODIFY__.URL.help=file:///etc/passwd"
                                        << "URL.help"
                                        << "";
    QTest::newRow("local banner refused") << "Banner.Main.URL=%exepath%/../x"
                                          << "Banner.Main.URL"
                                          << "";
    QTest::newRow("folder refused") << "__MODIFY__.MusicSaveTo=/tmp"
                                    << "MusicSaveTo"
                                    << "";
    QTest::newRow("temporary folder refused") << "__MODIFY__.TemporaryDir=/"
                                              << "TemporaryDir"
                                              << "";
    QTest::newRow("program setting refused") << "__MODIFY__.App.Multiple=1"
                                             << "App.Multiple"
                                             << "";
    QTest::newRow("debug refused") << "__MODIFY__.Debug.Enabled=1"
                                   << "Debug.Enabled"
                                   << "";
    QTest::newRow("paths refused") << "__MODIFY__.Path.Skins=/etc"
                                   << "Path.Skins"
                                   << "skins";
    QTest::newRow("stream format on the site's base") << "__MODIFY__.FLVURLFormat=%s?id=%s"
                                                      << "FLVURLFormat"
                                                      << "%s?id=%s";
    QTest::newRow("stream format as web address") << "__MODIFY__.FLVURLFormat=https://h/v?id=%s"
                                                  << "FLVURLFormat"
                                                  << "https://h/v?id=%s";
    QTest::newRow("local stream format refused") << "__MODIFY__.FLVURLFormat=file:///etc/%s"
                                                 << "FLVURLFormat"
                                                 << "";
    QTest::newRow("extractor minimum") << "__MODIFY__.Extractor.MinVersion=2026.02.01"
                                       << "Extractor.MinVersion"
                                       << "2026.02.01";
    QTest::newRow("extractor minimum not a version refused") << "__MODIFY__.Extractor.MinVersion=latest; rm"
                                                             << "Extractor.MinVersion"
                                                             << "";
    QTest::newRow("extractor command refused") << "__MODIFY__.Extractor.Command=/tmp/x"
                                               << "Extractor.Command"
                                               << "";
    QTest::newRow("extractor release address refused") << "__MODIFY__.Extractor.ReleaseURL=https://evil/x"
                                                       << "Extractor.ReleaseURL"
                                                       << "";
    QTest::newRow("extractor release key refused") << "__MODIFY__.Extractor.ReleaseKey=/tmp/k.asc"
                                                   << "Extractor.ReleaseKey"
                                                   << "";
    const QString largest(4096, QLatin1Char('x'));
    QTest::newRow("value of 4 KiB") << "__MODIFY__.Pattern.big=" + largest << "Pattern.big" << largest;
    QTest::newRow("value beyond 4 KiB refused") << "__MODIFY__.Pattern.big=" + largest + "x"
                                                << "Pattern.big"
                                                << "";
    QTest::newRow("mebibyte banner refused")
        << "Banner.Main.URL=http://h/" + QString(1 << 20, QLatin1Char('b')) << "Banner.Main.URL"
        << "";
}

void TestKTUpdate::updateAddressStaysLocal()
{
    Configure(QString());
    const QString own = Settings()->GetSettingString("URL.Update");
    QVERIFY(own.startsWith("http://127.0.0.1:"));
    for (const char* line :
         {"__MODIFY__.URL.Update=http://elsewhere/update", "__modify__.url.update=http://h/u"}) {
        // The answer as a whole is still accepted; only the line is without effect. The second
        // spelling makes sure that letter case is no way round the rule.
        QVERIFY(TKTUpdateAnswer::Apply(QString("magicword=tunewell\n") + line, *Settings()).Accepted);
        QCOMPARE(Settings()->GetSettingString("URL.Update"), own);
    }
}

void TestKTUpdate::remoteSettings()
{
    QFETCH(QString, line);
    QFETCH(QString, setting);
    QFETCH(QString, stored);
    Configure(QString());
    const int times = Settings()->GetSettingInteger("Update.Times");
    // The answer mixes letter case and line ends on purpose, and the tested line comes last with
    // no line end, so it must be read there too.
    const TKTUpdateOutcome outcome = TKTUpdateAnswer::Apply(
        "magicword=TuneWell\r\nResult=1\r\npage=file:///bin/sh\r\n" + line, *Settings());
    QVERIFY(outcome.Accepted);
    QCOMPARE(outcome.Page, QString()); // a page the desktop would run is dropped
    QCOMPARE(Settings()->GetSettingString(setting), stored);
    // A refused line does not spoil the answer: the check is counted in every row.
    QCOMPARE(Settings()->GetSettingInteger("Update.Times"), times + 1);
}

void TestKTUpdate::newerVersionOnRequest()
{
    Configure("?result=1");
    // With false the call returns while the check is still running, so the connecting text can be
    // seen and the spy attached before the event loop delivers the answer.
    m_engine->AppUpdate(false);
    TfrmKTUpdateForm* dialog = Dialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->lbInfo->text(), QString("Connecting Update Server..."));
    QSignalSpy displayed(dialog, &TfrmKTUpdateForm::Displayed);
    QVERIFY(displayed.wait(15000));
    QVERIFY(dialog->lbInfo->text().startsWith("Tunewell 1.0.1.0 is ready.\nIt finds songs"));
    QVERIFY(dialog->pnOkCancel->isVisible());
    QVERIFY(!dialog->pnOK->isVisible());
    QVERIFY(dialog->btnOK->isEnabled());
    QCOMPARE(Settings()->GetSettingInteger("Update.Times"), 1);
    // Compared with a margin, as time passes between the storing and this reading.
    const double now = FileTimeToDateTime(QDateTime::currentDateTimeUtc());
    QVERIFY(qAbs(Settings()->GetSettingFloat("Update.LastDate") - now) < 0.01);
    // The site's settings are stored, and below also found in the file, before any button is
    // pressed; they do not depend on the user's choice.
    QCOMPARE(Settings()->GetSettingString("Banner.Main.RemoteURL"), m_site.Url("/banner/main.html"));
    QCOMPARE(Settings()->GetSettingString("URL.help"), m_site.Url("/page/help"));
    QVERIFY(HermeticEnv::ReadFile(Settings()->SettingFileName()).contains("URL.help="));

    dialog->cbAutoCheckUpdate->setChecked(true);
    dialog->btnOK->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_pages->opened, QStringList{m_site.Url("/page/download")});
    QVERIFY(Settings()->GetSettingBool("Update.AutoCheck"));
}

void TestKTUpdate::magicWordInOtherCaseIsAccepted()
{
    Configure("?result=0&magicword=TUNEWELL");
    m_engine->AppUpdate(false);
    QSignalSpy displayed(Dialog(), &TfrmKTUpdateForm::Displayed);
    QVERIFY(displayed.wait(15000));
    QCOMPARE(Dialog()->lbInfo->text(), QString("Your Tunewell is the latest version already."));
    QVERIFY(Dialog()->pnOK->isVisible());
    // isHidden() asks about the button itself; isVisible() would also be false merely because its
    // panel is hidden.
    QVERIFY(Dialog()->btnCancel->isHidden());
    QCOMPARE(Settings()->GetSettingInteger("Update.Times"), 1);
}

void TestKTUpdate::wrongMagicWordIsANetworkFailure()
{
    Configure("?result=1&magicword=somebody-else");
    m_engine->AppUpdate(false);
    QSignalSpy displayed(Dialog(), &TfrmKTUpdateForm::Displayed);
    QVERIFY(displayed.wait(15000));
    QVERIFY(Dialog()->lbInfo->text().startsWith("Can't connect to Tunewell Update Server."));
    // An answer with the wrong word is dropped whole: no count and no banner address. The date is
    // set all the same, so a failed attempt also counts as the latest check.
    QCOMPARE(Settings()->GetSettingInteger("Update.Times"), 0);
    QCOMPARE(Settings()->GetSettingString("Banner.Main.RemoteURL"), QString());
    QVERIFY(Settings()->GetSettingFloat("Update.LastDate") > 0);
}

void TestKTUpdate::deadServerShowsNetError()
{
    Configure(QString());
    TSiteSim dead;
    QVERIFY(dead.Start());
    const QString address = dead.Url("/update");
    // Starting and stopping a second site yields an address where nothing listens any more, so the
    // connection fails without leaving the machine.
    dead.Stop();
    Settings()->SetSettingstring("URL.Update", address);
    m_engine->AppUpdate(false);
    QSignalSpy displayed(Dialog(), &TfrmKTUpdateForm::Displayed);
    QVERIFY(displayed.wait(15000));
    QVERIFY(Dialog()->lbInfo->text().startsWith("Can't connect"));
    QVERIFY(!Dialog()->Updating());
}

void TestKTUpdate::enterAnswersWithTheShownOk_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("pageOpened"); // the OK of a newer version opens its page
    QTest::newRow("latest version already") << "?result=0&magicword=TUNEWELL" << false;
    QTest::newRow("newer version") << "?result=1" << true;
}

void TestKTUpdate::enterAnswersWithTheShownOk()
{
    QFETCH(QString, query);
    QFETCH(bool, pageOpened);
    Configure(query);
    m_engine->AppUpdate(false);
    TfrmKTUpdateForm* dialog = Dialog();
    QSignalSpy displayed(dialog, &TfrmKTUpdateForm::Displayed);
    QVERIFY(displayed.wait(15000));
    // The key goes to the dialog, not to a button. The two rows show different panels, and Enter
    // must act as the OK of the visible one.
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_pages->opened.size(), pageOpened ? 1 : 0);
}

void TestKTUpdate::automaticChecks()
{
    // The first start asks, but never shows anything, even for a newer version.
    Configure("?result=1", "Update.AutoCheck=1\n");
    // Zero runs is what makes this the first start.
    QCOMPARE(Settings()->RunTimes(), 0);
    m_engine->AppUpdateAuto();
    QTRY_COMPARE_WITH_TIMEOUT(Settings()->GetSettingInteger("Update.Times"), 1, 15000);
    // The count can rise before a dialog would appear, so a short wait catches one shown late.
    QTest::qWait(200);
    QVERIFY(!Dialog()->isVisible());

    // Checked recently: nothing is asked.
    m_host.reset();
    // Acts out a restart: window and settings go, but m_env stays, so the saved date and count
    // carry over to the next Configure().
    FreeSettings();
    Configure("?result=1", "Update.AutoCheck=1\nUpdate.Days=3\n");
    m_engine->AppUpdateAuto();
    // No dialog is even created here, whereas the silent first check above had a hidden one.
    QVERIFY(!Dialog());

    // Later starts report a newer version with OK and Cancel, and stay silent when current.
    Settings()->SetSettingFloat("Update.LastDate", 0);
    // A last date of 0 lies far enough back for the three days to have passed.
    m_engine->AppUpdateAuto();
    QTRY_VERIFY_WITH_TIMEOUT(Dialog() && Dialog()->isVisible(), 15000);
    QVERIFY(Dialog()->pnOkCancel->isVisible());
    delete Dialog();
    Settings()->SetSettingFloat("Update.LastDate", 0);
    Settings()->SetSettingstring("URL.Update", m_site.Url("/update?result=0"));
    m_engine->AppUpdateAuto();
    // Three is the first start's check, the one that showed the dialog and this one; the skipped
    // check added nothing.
    QTRY_COMPARE_WITH_TIMEOUT(Settings()->GetSettingInteger("Update.Times"), 3, 15000);
    QTest::qWait(200);
    QVERIFY(!Dialog()->isVisible());
}

void TestKTUpdate::autoCloseCountdown()
{
    // RunTimes=3 makes this a later start, as a first one would show no dialog to count down.
    Configure("?result=1", "Update.AutoCheck=1\nUpdate.AutoClose=1\nUpdate.DelaySeconds=2\nRunTimes=3\n");
    QCOMPARE(Settings()->GetSettingInteger("Update.DelaySeconds"), 2);
    m_engine->AppUpdateAuto();
    QTRY_VERIFY_WITH_TIMEOUT(Dialog() && Dialog()->isVisible(), 15000);
    QCOMPARE(Dialog()->DelaySeconds(), 5); // never less than five seconds
    QTRY_VERIFY(Dialog()->lblTimer->isVisible());
    QVERIFY(Dialog()->lblTimer->text().startsWith("Closing in "));
    // Twelve seconds leave room for the five-second countdown and a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!Dialog()->isVisible(), 12000);
}

void TestKTUpdate::escapeWhileConnectingEndsTheCheck()
{
    Configure("?result=1&fault=stall&k=4&delay=1500");
    // Must be set up before AppUpdate(true), which does not return until the check is over; the
    // timer fires in the event loop running inside that call.
    QTimer::singleShot(300, this, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_engine->AppUpdate(true);
    QVERIFY(!Dialog()); // a waited-for check frees its dialog
    // Gives a late answer time to arrive; the ended check must not store anything from it.
    QTest::qWait(2500);
    QCOMPARE(Settings()->GetSettingInteger("Update.Times"), 0);
    QCOMPARE(Settings()->GetSettingString("Banner.Main.RemoteURL"), QString());
}

void TestKTUpdate::cacheDownloadsOncePerAddress()
{
    Configure(QString());
    // The test makes neither folder of this path, so the download has to.
    const QString file = m_env->Root() + "/cache/deep/banner.html";
    QStringList done;
    m_engine->DownloadtoCache(m_site.Url("/banner/main.html"), file,
                              [&](const QString& name) { done.append(name); });
    // Same address while the first download is still running: no second one starts, and neither
    // this file name nor this handler is used.
    m_engine->DownloadtoCache(m_site.Url("/banner/main.html"), file + ".second",
                              [&](const QString& name) { done.append(name); });
    QCOMPARE(m_engine->CacheDownloadCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(done, QStringList{file}, 15000);
    QVERIFY(HermeticEnv::ReadFile(file).contains("<"));
    QVERIFY(!QFile::exists(file + ".second"));

    // Letting go of the handler: the file still arrives, nobody is told.
    const QString other = m_env->Root() + "/cache/other.html";
    // The slow answer keeps the download running long enough for the cancel to reach it.
    m_engine->DownloadtoCache(m_site.Url("/banner/main.html?slow=1&fault=drip&delay=5"), other,
                              [&](const QString& name) { done.append(name); });
    // Written in other letter case, yet it must find the running download.
    m_engine->DownloadtoCacheCancel(m_site.Url("/BANNER/main.html?slow=1&fault=drip&delay=5"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(other), 15000);
    QTest::qWait(100);
    // Still only the first file's call: neither the second request nor the cancelled one has
    // reported, even late.
    QCOMPARE(done.size(), 1);
}

// The dialogs need the QApplication that QTEST_MAIN creates when widgets are in use.
QTEST_MAIN(TestKTUpdate)
#include "tst_KTUpdate.moc"
