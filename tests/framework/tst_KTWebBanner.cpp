// Web banners: where a banner shows from, its cache download against a real
// tunewell-sitesim, and program links clicked inside it.
#include "HermeticEnv.h"
#include "KTBannerAddress.h"
#include "KTBuiltInTexts.h"
#include "KTEngine.h"
#include "KTMultiLangData.h"
#include "KTSettings.h"
#include "KTWebBanner.h"
#include "KTWebPage.h"
#include "SiteSim.h"
#include "UrlRecorder.h"
#include "WebClick.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives web banners from settings to shown page: Configure() writes a settings file and builds a
// fresh engine, a banner resolves its name to an address, and the tests watch what it loads,
// caches and opens. The engine is never handed to a banner here, yet its download count shows the
// two working together. Configure() has to run before a banner is created, and calling it again
// stands for a new program start over the same folders. Pages opened outside the banner are read
// from the UrlRecorder, and a local TSiteSim serves the remote page.
class TestKTWebBanner : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addresses_data();
    void addresses();
    void bannerCachesItsRemotePage();
    void programLinkInsideTheBanner();
    void cachedBannerHasNoLocalRights();

private:
    void Configure(const QByteArray& settings);
    QString Program() const { return m_env->ProgramDir() + "/"; }
    // The last part must equal the App.ConfigPath value that Configure() writes, or the tests
    // would look for cached pages in the wrong folder.
    QString UserData() const { return m_env->CommonData() + "/twtest/"; }
    std::unique_ptr<HermeticEnv> m_env;
    std::unique_ptr<QMainWindow> m_host;
    // Owned by m_host as its Qt parent, so the pointer is valid just from Configure() until the
    // host is next reset.
    TKTEngine* m_engine = nullptr;
    std::unique_ptr<UrlRecorder> m_pages;
};

void TestKTWebBanner::init()
{
    m_env = std::make_unique<HermeticEnv>();
    m_pages = std::make_unique<UrlRecorder>();
}

// Tears down in order of dependence: the host takes the engine with it while the settings still
// exist, and the settings go before the environment that holds their files.
void TestKTWebBanner::cleanup()
{
    m_pages.reset();
    m_host.reset();
    FreeSettings();
    m_env.reset();
}

void TestKTWebBanner::Configure(const QByteArray& settings)
{
    // On a second call the old engine must be gone before the settings are freed and read anew.
    m_host.reset();
    FreeSettings();
    // Has to be written before InitSettings() is called. The caller's lines are appended to the
    // [setting] section, so they need no header of their own.
    HermeticEnv::WriteFile(Program() + "const.dat",
                           "[setting]\nApp.Name=Tunewell\nApp.ConfigPath=twtest\n" + settings);
    InitSettings(QString(), m_env->ProgramDir());
    m_host = std::make_unique<QMainWindow>();
    auto* data = new TKTMultiLangData(m_host.get());
    data->SetDefaultData(BuiltInLanguageData());
    m_engine = new TKTEngine(m_host.get());
    m_engine->SetLanguageData(data);
}

void TestKTWebBanner::addresses_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("cached");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("download");
    const QString cacheB = "USER/Banners/http___h_b.html_x_1_y_2";
    QTest::newRow("nothing") << QByteArray() << QStringList() << ""
                             << "" << false;
    QTest::newRow("local fallback") << QByteArray("Banner.Top.URL=%ExePath%/res/top.html\n") << QStringList()
                                    << "PROGRAM/res/top.html"
                                    << "" << false;
    // Until the remote page is cached, the local page is shown and a download is asked for.
    QTest::newRow("remote not cached yet")
        << QByteArray("Banner.Top.URL=%exepath%/res/top.html\nBanner.Top.RemoteURL=http://h/b.html?x=1&y=2\n")
        << QStringList() << "PROGRAM/res/top.html"
        << "http://h/b.html?x=1&y=2" << true;
    // Same settings as the row before; the cached file alone moves the address to the cache and
    // ends the need to download.
    QTest::newRow("remote cached")
        << QByteArray("Banner.Top.URL=%exepath%/res/top.html\nBanner.Top.RemoteURL=http://h/b.html?x=1&y=2\n")
        << QStringList{"http://h/b.html?x=1&y=2"} << cacheB << "http://h/b.html?x=1&y=2" << false;
    // The A pair wins as a whole: the page cached for the plain RemoteURL is not used, and the
    // download is for the A address.
    QTest::newRow("A pair first")
        << QByteArray("Banner.Top.URLA=http://h/a.html\nBanner.Top.RemoteURLA=http://h/ra\n"
                      "Banner.Top.RemoteURL=http://h/b.html?x=1&y=2\n")
        << QStringList{"http://h/b.html?x=1&y=2"} << "http://h/a.html"
        << "http://h/ra" << true;
}

void TestKTWebBanner::addresses()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, cached);
    QFETCH(QString, address);
    QFETCH(QString, remote);
    QFETCH(bool, download);
    Configure(settings);
    // Creates the cache files before resolving, since their existence is what decides between the
    // cached and the local page.
    for (const QString& url : cached)
        HermeticEnv::WriteFile(TKTBannerAddress::CacheFileFor(url, UserData()), "<p>cached</p>");
    // The tables hold the markers PROGRAM and USER/ because the real folders are known only once
    // the environment exists. UserData() ends with a slash, so the second marker includes its own.
    address.replace("PROGRAM", m_env->ProgramDir()).replace("USER/", UserData());
    const TKTBannerAddress banner = TKTBannerAddress::Resolve("Top", *GetSettings());
    QCOMPARE(banner.Address, address);
    QCOMPARE(banner.Remote, remote);
    QCOMPARE(banner.NeedsDownload, download);
}

void TestKTWebBanner::bannerCachesItsRemotePage()
{
    TSiteSim site;
    QVERIFY2(site.Start(), qPrintable(site.ErrorString()));
    Configure("Banner.Main.URL=%exepath%/res/fallback.html\nBanner.Main.RemoteURL=" +
              site.Url("/banner/main.html").toUtf8() + "\n");
    HermeticEnv::WriteFile(Program() + "res/fallback.html", "<html><body>fallback</body></html>");
    {
        // The inner block destroys this banner before Configure() below replaces the engine and
        // settings it was working with.
        TKTWebBanner banner;
        banner.SetBannerName("Main");
        // Set up before Loaded(), so that the signal cannot be missed.
        QSignalSpy loaded(&banner, &QWebEngineView::loadFinished);
        banner.Loaded();
        QCOMPARE(banner.URL(), Program() + "res/fallback.html");
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(m_engine->CacheDownloadCount(), 1);
        const QString cache = TKTBannerAddress::CacheFileFor(site.Url("/banner/main.html"), UserData());
        // The download runs in the background, so the file is waited for; the count above shows
        // merely that it was started.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cache), 15000);
        // Asking again in the same run starts no second download.
        banner.UpdateBanner();
        QCOMPARE(m_engine->CacheDownloadCount(), 1);
        // The same call that starts no download does pick up the finished file and switches the
        // banner to it.
        QCOMPARE(banner.URL(), cache);
    }
    // The next start shows the cached page and fetches nothing.
    Configure("Banner.Main.URL=%exepath%/res/fallback.html\nBanner.Main.RemoteURL=" +
              site.Url("/banner/main.html").toUtf8() + "\n");
    TKTWebBanner banner;
    banner.SetBannerName("Main");
    banner.Loaded();
    QVERIFY(banner.URL().startsWith(UserData() + "Banners/"));
    // The engine is a new one whose count starts at 0, so this shows that the cached page was
    // enough.
    QCOMPARE(m_engine->CacheDownloadCount(), 0);
}

void TestKTWebBanner::programLinkInsideTheBanner()
{
    Configure("URL.support=http://h/support\nBanner.Main.URL=%exepath%/res/links.html\n");
    HermeticEnv::WriteFile(Program() + "res/links.html",
                           "<html><body><a id='support' href='dorn:open?PAGE=support'>Support</a>"
                           "<a id='away' href='http://h/away#frag'>Away</a></body></html>");
    TKTWebBanner banner;
    QStringList userSeen;
    // Returning true stops the navigation. Here that applies to addresses with a fragment, and the
    // last check of this test relies on it.
    banner.OnUserBeforeNavigate2 = [&](const QUrl& url) {
        userSeen.append(url.toString());
        return url.hasFragment(); // the host keeps the banner where it is for its own links
    };
    banner.SetBannerName("Main");
    banner.resize(400, 100);
    banner.show();
    QSignalSpy loaded(&banner, &QWebEngineView::loadFinished);
    banner.Loaded();
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // A banner is remote content: its command link counts for the user's click,
    // not for the page's own.
    QSignalSpy refused(qobject_cast<TKTWebPage*>(banner.page()), &TKTWebPage::CommandRefused);
    // A click made by script is no user action, so the command has to be refused and nothing may
    // be opened.
    banner.page()->runJavaScript("document.getElementById('support').click()");
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
    QCOMPARE(m_pages->opened.size(), 0);
    // The real click needs a window that is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    QVERIFY(ClickElement(&banner, "#support"));
    QTRY_COMPARE_WITH_TIMEOUT(m_pages->opened.size(), 1, 10000);
    // PAGE=support selects the URL.support setting, and the program appends its own query,
    // starting with ACTION, to that address.
    QVERIFY(m_pages->opened.first().startsWith("http://h/support?ACTION=support&"));
    QVERIFY(!userSeen.contains("dorn:open?PAGE=support")); // handled by the engine, not the host
    banner.page()->runJavaScript("document.getElementById('away').click()");
    QTRY_VERIFY_WITH_TIMEOUT(userSeen.contains("http://h/away#frag"), 10000);
    // The host's callback returned true for the "#frag" link, so the banner still shows its own
    // page.
    QCOMPARE(banner.url().fileName(), QString("links.html"));
}

// A cached remote banner runs as the remote page would: its script can
// neither read a local file nor take the banner (or the desktop's browser)
// elsewhere by itself.
void TestKTWebBanner::cachedBannerHasNoLocalRights()
{
    TSiteSim site;
    QVERIFY2(site.Start(), qPrintable(site.ErrorString()));
    const QString remote = site.Url("/banner/main.html");
    Configure("Banner.Main.URL=%exepath%/res/fallback.html\nBanner.Main.RemoteURL=" + remote.toUtf8() + "\n");
    const QString secretFile = m_env->Root() + "/secret.txt";
    HermeticEnv::WriteFile(secretFile, "TOP-SECRET");
    const QString cache = TKTBannerAddress::CacheFileFor(remote, UserData());
    // Seeding the cache makes the banner show this page at once. The script records the result of
    // each attempt in window.got, and tries to leave the page last, after setting window.fetched,
    // so the earlier results are complete by then.
    HermeticEnv::WriteFile(
        cache,
        QByteArray(
            "<html><body><p>banner</p><script>\n"
            "window.got = [];\n"
            "var x = new XMLHttpRequest();\n"
            "try { x.open('GET', 'file://SECRET', false); x.send(); got.push('xhr:' + x.responseText); }\n"
            "catch (e) { got.push('xhr:blocked'); }\n"
            "var w = window.open('http://127.0.0.1:1/popup'); got.push('open:' + (w ? 'window' : 'none'));\n"
            "fetch('file://SECRET').then(r => r.text()).then(t => { got.push('fetch:' + t); })\n"
            "  .catch(e => { got.push('fetch:blocked'); })\n"
            "  .finally(() => { window.fetched = true;\n"
            "    location.href = 'http://127.0.0.1:1/away?' + encodeURIComponent(got.join(',')); });\n"
            "</script></body></html>")
            .replace("SECRET", secretFile.toUtf8()));
    TKTWebBanner banner;
    banner.SetBannerName("Main");
    banner.resize(400, 100);
    banner.show();
    QSignalSpy loaded(&banner, &QWebEngineView::loadFinished);
    banner.Loaded();
    QCOMPARE(banner.URL(), cache);
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // Shown under the remote address, not as the local file it is cached in.
    QCOMPARE(banner.url().toString(), remote);

    QVariant fetched;
    // runJavaScript() answers later through its callback. Each polling round sends the question
    // again and tests the answer received so far, and the locals captured by reference outlive the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        (banner.page()->runJavaScript("window.fetched === true", [&](const QVariant& v) { fetched = v; }),
         fetched.toBool()),
        15000);
    QString got;
    banner.page()->runJavaScript("window.got.join(',')", [&](const QVariant& v) { got = v.toString(); });
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
    // The file's content is checked apart from the "blocked" marks, so a read that succeeded in
    // whatever way would show up here.
    QVERIFY2(!got.contains("TOP-SECRET"), qPrintable(got));
    QVERIFY2(got.contains("xhr:blocked") && got.contains("fetch:blocked"), qPrintable(got));
    QVERIFY2(got.contains("open:none"), qPrintable(got));
    // The page's own attempt to leave went nowhere: still the banner, nothing opened.
    QString where;
    // The paragraph exists just in the banner's page, so finding it shows that the document itself
    // was not replaced, whatever address is reported.
    QTRY_VERIFY_WITH_TIMEOUT((banner.page()->runJavaScript("document.querySelector('p') ? 'banner' : 'gone'",
                                                           [&](const QVariant& v) { where = v.toString(); }),
                              where == "banner"),
                             10000);
    QTest::qWait(1500); // time for a navigation that must not happen
    QCOMPARE(banner.url().toString(), remote);
    QVERIFY2(m_pages->opened.isEmpty(), qPrintable(m_pages->opened.join(' ')));
}

// Written out instead of using QTEST_MAIN because Qt WebEngine requires custom URL schemes to be
// registered before the application object is created.
int main(int argc, char** argv)
{
    RegisterProgramUrlSchemes();
    QApplication app(argc, argv);
    TestKTWebBanner test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_KTWebBanner.moc"
