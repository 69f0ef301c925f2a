// The player strip as a person uses it: its real page in a real web view,
// streams from a real tunewell-sitesim, the page's buttons reaching the host.
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTWebPage.h"
#include "PageSkin.h"
#include "PlayerControl.h"
#include "PlayerFrame.h"
#include "RecordingPlayerHost.h"
#include "SiteSim.h"
#include "WebScript.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

constexpr int kPlayTimeout = 30000;

class TestPlayerFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;
    QString m_programDir;
    TRecordingPlayerHost m_host;
    std::unique_ptr<TfrmPlayerFrame> m_frame;

    QVariant Js(const QString& script) { return RunScript(m_frame->FlashPlayer(), script); }
    double CurrentTime() { return Js(QStringLiteral("audio.currentTime")).toDouble(); }
    void Click(const QString& button)
    {
        Js(QStringLiteral("document.getElementById('%1').click(); true").arg(button));
    }
    // Previews entry index the way a Play link does, and waits until the page plays it.
    void PreviewAndWait(int index)
    {
        m_frame->Play(index, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Js(QStringLiteral("audio.src")).toString().contains(m_songs[index].Id),
                                 kPlayTimeout);
        const double start = CurrentTime();
        QTRY_VERIFY2_WITH_TIMEOUT(
            CurrentTime() > start + 0.2,
            qPrintable(Js(QStringLiteral("[audio.src, audio.networkState, audio.readyState, "
                                         "audio.paused, audio.error && audio.error.code, "
                                         "audio.error && audio.error.message].join(' | ')"))
                           .toString()),
            kPlayTimeout);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        m_programDir = m_env->ProgramDir() + QStringLiteral("/");
        QVERIFY(QDir().mkpath(m_programDir + QStringLiteral("res")));
        QVERIFY(QFile::copy(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/res/player.html"),
                            m_programDir + QStringLiteral("res/player.html")));
        HermeticEnv::WriteFile(m_programDir + QLatin1String("const.dat"), "[setting]\nApp.ConfigPath=Tw\n");
        InitSettings(QString(), m_env->ProgramDir());
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        // The shipped constants with the demo profile over them, moved to this site.
        TNameValueList constants;
        constants.SetText(TSiteSim::ShippedConstants());
        TNameValueList demo;
        demo.SetText(TSiteSim::DemoProfile());
        QVERIFY(demo.Count() > 0);
        for (const TNameValueList* list : {&constants, &demo}) {
            for (int i = 0; i < list->Count(); ++i)
                GetSettings()->SetSettingstring(list->Name(i), m_site.Rebase(list->ValueFromIndex(i)));
        }
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            if (!song.Large && m_songs.size() < 3)
                m_songs << song;
        QCOMPARE(m_songs.size(), 3);
    }
    void cleanupTestCase()
    {
        m_frame.reset();
        FreeSettings();
    }
    void init()
    {
        m_frame.reset();
        m_host.Reset();
        m_host.Info.FlashPlayerWidth = 800;
        m_host.Info.FlashPlayerHeight = 70;
        TNameValueList list;
        for (int i = 0; i < m_songs.size(); ++i) {
            list.Add(QStringLiteral("ID%1=").arg(i) + m_songs[i].Id);
            list.Add(QStringLiteral("TITLE%1=").arg(i) + m_songs[i].Title);
            list.Add(QStringLiteral("DURATION%1=0:%2").arg(i).arg(m_songs[i].Seconds));
        }
        list.Add(QStringLiteral("VCOUNT=%1").arg(m_songs.size()));
        m_host.List = list;
        m_frame = std::make_unique<TfrmPlayerFrame>(m_host, nullptr, m_programDir);
        m_host.OnPlay = [this](const TUrlInfo& info) { DispatchPlay(*m_frame, info); };
        m_host.OnRepeat = [this](int mode) { m_frame->SetRepeatMode(mode); };
        m_frame->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->PlayerReady(), 20000);
        // The channel object is connected once the page's first command gets through.
        QTRY_VERIFY_WITH_TIMEOUT(Js(QStringLiteral("bridge !== null")).toBool(), 10000);
    }

    // A preview plays the resolved stream in the page's audio element and shows its title.
    void previewPlays()
    {
        PreviewAndWait(1);
        QCOMPARE(Js(QStringLiteral("document.getElementById('title').textContent")).toString(),
                 m_songs[1].Title);
        QCOMPARE(m_host.Calls.mid(0, 3), (QStringList{"dispatch:1", "status:Connecting...", "back"}));
        QCOMPARE(m_host.Info.PID, 1);
        QCOMPARE(Js(QStringLiteral("audio.src")).toString(), m_host.Info.FlvURL);
        QVERIFY(Js(QStringLiteral("document.body.classList.contains('playing')")).toBool());
        QVERIFY(!Js(QStringLiteral("document.body.classList.contains('waiting')")).toBool());
        QCOMPARE(m_frame->FlashPlayer()->geometry(), QRect(0, 0, 800, 70));
    }

    // Titles arrive as text: markup, "+", "%" and quotes show exactly as given.
    void titleShownAsTyped_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("markup") << "<b>Bold</b> <img src=x onerror=alert(1)>";
        QTest::newRow("plus and percent") << "Rock + Roll 100% %2B";
        QTest::newRow("quotes and backslash") << "It's \"live\" \\ ok </script>";
        QTest::newRow("non-Latin") << "Лето — 夏 \u2028 line";
    }
    void titleShownAsTyped()
    {
        QFETCH(QString, title);
        m_frame->SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Title,") + title);
        QTRY_COMPARE(Js(QStringLiteral("document.getElementById('title').textContent")).toString(), title);
        QCOMPARE(Js(QStringLiteral("document.getElementById('title').children.length")).toInt(), 0);
    }

    // The page's buttons reach the host through the channel and the command timer.
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("next") << "btnNext" << QStringList{"dispatch:2"};
        QTest::newRow("previous") << "btnPrev" << QStringList{"dispatch:0"};
        QTest::newRow("repeat cycles to one") << "btnRepeat" << QStringList{"repeat:2"};
        QTest::newRow("download list") << "btnList" << QStringList{"list"};
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        m_host.Info.PID = 1;
        Click(button);
        QTRY_COMPARE(m_host.Calls.mid(0, 1), calls);
    }

    // Play and Download are usable only when they have something to act on:
    // a chosen song, or for Play a result list to start from.
    void buttonsNeedASong_data()
    {
        QTest::addColumn<bool>("results");
        QTest::addColumn<QStringList>("vars"); // what the window told the strip
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("download");
        QTest::newRow("nothing loaded") << false << QStringList{} << false << false;
        QTest::newRow("results to start from") << true << QStringList{} << true << false;
        QTest::newRow("a song chosen")
            << false << QStringList{"Stop,", "Title,Song", "Wait,"} << true << true;
        QTest::newRow("the song taken away") << false << QStringList{"Title,Song", "Stop,"} << false << false;
    }
    void buttonsNeedASong()
    {
        QFETCH(bool, results);
        QFETCH(QStringList, vars);
        QFETCH(bool, play);
        QFETCH(bool, download);
        m_frame->SetPlayable(results);
        for (const QString& var : vars)
            m_frame->SetFlashVar(QStringLiteral("callbackvar"), var);
        QTRY_COMPARE(Js(QStringLiteral("!document.getElementById('btnPlay').disabled")).toBool(), play);
        QTRY_COMPARE(Js(QStringLiteral("!document.getElementById('btnDownload').disabled")).toBool(),
                     download);
        // A disabled button reaches nobody.
        if (!play) {
            m_host.Calls.clear();
            Click(QStringLiteral("btnPlay"));
            Click(QStringLiteral("btnList")); // a usable button, so that the channel is known to deliver
            QTRY_VERIFY(m_host.Calls.contains(QStringLiteral("list")));
            QCOMPARE(m_host.Calls.filter(QStringLiteral("dispatch")), QStringList());
        }
    }

    // Download from the player: the song whose stream was requested, once something plays.
    void downloadCurrent()
    {
        Click(QStringLiteral("btnDownload"));
        QTest::qWait(400);
        QVERIFY(m_host.Downloaded.isEmpty());
        PreviewAndWait(2);
        Click(QStringLiteral("btnDownload"));
        QTRY_COMPARE(m_host.Downloaded.size(), 1);
        QCOMPARE(m_host.Downloaded.first().Id, m_songs[2].Id);
        QCOMPARE(m_host.Downloaded.first().Title, m_songs[2].Title);
    }

    // Repeat mode answers back to the page and, at the stream's end, decides what follows.
    void streamEnd_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("off at the last entry: stop") << 1 << QStringList();
        QTest::newRow("all at the last entry: first entry") << 3 << QStringList{"dispatch:0"};
        QTest::newRow("one: the same song again") << 2 << QStringList();
    }
    void streamEnd()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, calls);
        m_frame->SetRepeatMode(mode);
        QTRY_COMPARE(Js(QStringLiteral("repeatMode")).toInt(), mode);
        PreviewAndWait(2);
        m_host.Calls.clear();
        Js(QStringLiteral("audio.currentTime = audio.duration - 0.3; true"));
        if (mode == 2) {
            // Replayed from the start: the time falls back, then advances again.
            QTRY_VERIFY_WITH_TIMEOUT(CurrentTime() < 2.0, kPlayTimeout);
            const double t = CurrentTime();
            QTRY_VERIFY_WITH_TIMEOUT(CurrentTime() > t + 0.2, kPlayTimeout);
            QCOMPARE(Js(QStringLiteral("audio.src")).toString(), m_host.Info.FlvURL);
        } else if (mode == 1) {
            QTRY_VERIFY_WITH_TIMEOUT(Js(QStringLiteral("audio.getAttribute('src') === null")).toBool(),
                                     kPlayTimeout);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_host.Calls.isEmpty(), kPlayTimeout);
        }
        QTest::qWait(300);
        QCOMPARE(m_host.Calls.mid(0, calls.size()), calls);
        if (calls.isEmpty())
            QVERIFY(m_host.Calls.isEmpty());
    }

    // A stream the engine cannot play: the status line says so instead of waiting forever.
    void unplayableStream()
    {
        m_frame->SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Wait,"));
        m_frame->PlayFlv(m_site.Url(QStringLiteral("/results?search_type=videos&search_query=love")));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_host.Calls.contains(QStringLiteral("status:This song cannot be played in the preview.")),
            kPlayTimeout);
        QVERIFY(Js(QStringLiteral("document.body.classList.contains('failed')")).toBool());
        QVERIFY(!Js(QStringLiteral("document.body.classList.contains('waiting')")).toBool());
    }

    // The strip takes its colours from the frame, also when the skin changes.
    void followsColours()
    {
        QPalette p = m_frame->palette();
        p.setColor(QPalette::Window, QColor(10, 120, 30));
        m_frame->setPalette(p);
        QTRY_COMPARE(Js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                     QStringLiteral("rgb(10, 120, 30)"));
    }

    // A player button reached with the keyboard shows a ring in every skin:
    // the ring's colour stands out from the strip, and the picture around the
    // button changes when it takes the focus.
    void focusRingShows_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("Default") << QString();
        const QDir skins(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/skins"));
        for (const QString& file : skins.entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(file)) << skins.filePath(file);
    }
    void focusRingShows()
    {
        QFETCH(QString, skin);
        QString sheet;
        if (!skin.isEmpty()) {
            QFile file(skin);
            QVERIFY(file.open(QIODevice::ReadOnly));
            sheet = QString::fromUtf8(file.readAll()).replace("%skinpath%", QFileInfo(skin).absolutePath());
        }
        qApp->setStyleSheet(sheet);
        m_frame->ensurePolished();
        const QColor strip = m_frame->palette().color(QPalette::Window);
        QTRY_COMPARE(Js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                     QStringLiteral("rgb(%1, %2, %3)").arg(strip.red()).arg(strip.green()).arg(strip.blue()));
        QWebEngineView* view = m_frame->FlashPlayer();
        const QString button = QStringLiteral("document.getElementById('btnList')");
        const QString box = QStringLiteral("(function(){var r=%1.getBoundingClientRect();"
                                           "return [r.left,r.top,r.width,r.height];})()")
                                .arg(button);
        const QVariantList r = Js(box).toList();
        QCOMPARE(r.size(), 4);
        // The button with the ring's room around it.
        const QRect around =
            QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()).adjusted(-5, -5, 5, 5);
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        QTest::qWait(100);
        const QImage unfocused = view->grab(around).toImage();
        // Tab from the strip's last control backwards lands on the list button.
        view->setFocus();
        QWidget* keys = view->focusProxy() ? view->focusProxy() : view;
        // One key at a time: the page takes each before the next is pressed.
        for (int i = 0; i < 12 && Js(QStringLiteral("document.activeElement.id")).toString() != "btnList";
             ++i) {
            const QString before = Js(QStringLiteral("document.activeElement.id")).toString();
            QTest::keyClick(keys, Qt::Key_Tab);
            QTRY_VERIFY(Js(QStringLiteral("document.activeElement.id")).toString() != before);
        }
        QCOMPARE(Js(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("btnList"));
        QTRY_VERIFY(Js(button + QStringLiteral(".matches(':focus-visible')")).toBool());
        const QString style = QStringLiteral("getComputedStyle(%1)").arg(button);
        QCOMPARE(Js(style + QStringLiteral(".outlineStyle")).toString(), QStringLiteral("solid"));
        QVERIFY(Js(style + QStringLiteral(".outlineWidth")).toString() != QStringLiteral("0px"));
        const QColor ring(
            Js(QStringLiteral("(function(){var m=%1.outlineColor.match(/\\d+/g);"
                              "return '#'+m.slice(0,3).map(function(v){return ('0'+(+v).toString(16))"
                              ".slice(-2);}).join('');})()")
                   .arg(style))
                .toString());
        QVERIFY(ring.isValid());
        const double contrast = ContrastRatio(ring, strip);
        QVERIFY2(contrast >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ring.name(), strip.name()).arg(contrast)));
        // And it is drawn: the picture around the button is not what it was.
        QTRY_VERIFY(view->grab(around).toImage() != unfocused);
        qApp->setStyleSheet(QString());
    }

    // Without its page the frame says so once and the program goes on.
    void missingPage()
    {
        const auto saved = TfrmPlayerFrame::ShowFileError;
        QStringList shown;
        TfrmPlayerFrame::ShowFileError = [&](QWidget*, const QString& text) { shown << text; };
        const QString emptyDir = m_env->Root() + QStringLiteral("/nopage");
        QVERIFY(QDir().mkpath(emptyDir));
        {
            TfrmPlayerFrame frame(m_host, nullptr, emptyDir);
            frame.SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Stop,"));
            frame.Stop();
            QTest::qWait(200);
            QVERIFY(!frame.PlayerReady());
        }
        TfrmPlayerFrame::ShowFileError = saved;
        QCOMPARE(shown, QStringList{emptyDir + QStringLiteral("/res/player.html File Error!")});
    }
};

int main(int argc, char** argv)
{
    RegisterProgramUrlSchemes();
    QApplication app(argc, argv);
    TestPlayerFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PlayerFrame.moc"
