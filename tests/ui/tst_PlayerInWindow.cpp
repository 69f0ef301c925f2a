// The preview player inside the main window, end to end: a real search at a
// real tunewell-sitesim, Play links on the result page, the player strip's
// commands, the repeat actions and the status line.
#include "CenterView.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTEngineFlags.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTWebPage.h"
#include "MainWindow.h"
#include "PlayerControl.h"
#include "PlayerFrame.h"
#include "PrepareDownloadDialog.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"
#include "WebScript.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

constexpr int kTimeout = 30000;

class TestPlayerInWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    std::unique_ptr<TfrmMain> m_form;

    QWebEngineView* Player() { return m_form->PlayerFrame()->FlashPlayer(); }
    QWebEngineView* Results() { return m_form->CenterView()->wbMain(); }
    QString Status() { return m_form->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(); }
    int VCount() { return m_form->SearchResultList()->Value(QStringLiteral("VCOUNT")).toInt(); }
    QString PlayingSrc()
    {
        return RunScript(Player(), QStringLiteral("audio.getAttribute('src') || ''")).toString();
    }
    QString ListValue(const QString& name, int index)
    {
        return m_form->SearchResultList()->Value(name + QString::number(index));
    }
    // The page plays the stream of entry index: its time advances.
    bool Plays(int index)
    {
        if (!PlayingSrc().contains(QStringLiteral("video_id=") + ListValue(QStringLiteral("ID"), index)))
            return false;
        const double t = RunScript(Player(), QStringLiteral("audio.currentTime")).toDouble();
        return QTest::qWaitFor(
            [&] { return RunScript(Player(), QStringLiteral("audio.currentTime")).toDouble() > t + 0.2; },
            5000);
    }
    void Search(const QString& keyword, int atLeast = 3)
    {
        QVERIFY(m_form->DoSearch(keyword, 1));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->SearchResultList() && VCount() >= atLeast, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(Results(), QStringLiteral("document.querySelectorAll('a.btn.play').length")).toInt() ==
                VCount(),
            kTimeout);
    }
    void Command(const QString& command, const QString& args)
    {
        m_form->PlayerFrame()->Control().FlashCommand(command, args);
        QTRY_VERIFY(!m_form->PlayerFrame()->Control().CommandTimer().isActive());
    }

private slots:
    void initTestCase() { QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString())); }
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        const QString data = qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data");
        QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = m_env->ProgramDir() + from.mid(data.size());
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (from.endsWith(QLatin1String("/const.dat")))
                HermeticEnv::WriteFile(
                    to, m_site.Rebase(QString::fromUtf8(HermeticEnv::ReadFile(from))).toUtf8());
            else
                QVERIFY(QFile::copy(from, to));
        }
        QVERIFY(m_site.WriteProgramConstants(m_env->ProgramDir()));
        InitSettings(QString(), m_env->ProgramDir());
        m_form = std::make_unique<TfrmMain>();
        m_form->show();
        QVERIFY(m_form->PlayerFrame());
        QCOMPARE(m_form->PreviewPlayer(), static_cast<IPreviewPlayer*>(m_form->PlayerFrame()));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->PlayerFrame()->PlayerReady(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(Player(), QStringLiteral("bridge !== null")).toBool(), kTimeout);
    }
    void cleanup()
    {
        m_form.reset();
        FreeSettings();
        m_env.reset();
    }

    // A Play link on the result page plays that entry's stream, shows its title and marks the entry.
    void playLinkPlays()
    {
        Search(QStringLiteral("love"));
        QCOMPARE(m_form->PlayerFrame()->geometry().size(), QSize(800, 70));
        RunScript(Results(), QStringLiteral("document.querySelectorAll('a.btn.play')[1].click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(Plays(1), kTimeout);
        QCOMPARE(m_form->CurrentInfo().PID, 1);
        QCOMPARE(
            RunScript(Player(), QStringLiteral("document.getElementById('title').textContent")).toString(),
            m_form->CurrentInfo().URLInfo.Title);
        QVERIFY(!m_form->CurrentInfo().URLInfo.Title.isEmpty());
        QCOMPARE(m_form->CurrentInfo().FlvURL, PlayingSrc());
        QVERIFY(RunScript(Results(),
                          QStringLiteral("document.getElementById('row1').classList.contains('playing')"))
                    .toBool());
        QCOMPARE(Status(), QStringLiteral("Ready"));

        // The strip's own next button moves on; its end at the last entry with repeat off stops.
        RunScript(Player(), QStringLiteral("document.getElementById('btnNext').click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(Plays(2), kTimeout);
        QTRY_VERIFY(RunScript(Results(),
                              QStringLiteral("document.getElementById('row2').classList.contains('playing')"))
                        .toBool());
    }

    // The index rules on a real result list.
    void nextPrevAtTheEnds()
    {
        Search(QStringLiteral("love"));
        const int last = VCount() - 1;
        m_form->PlayerFrame()->Play(last, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Plays(last), kTimeout);
        Command(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
        QTRY_VERIFY_WITH_TIMEOUT(Plays(0), kTimeout);
        QCOMPARE(m_form->CurrentInfo().PID, 0);

        // PREV at entry 0 does nothing.
        const QString src = PlayingSrc();
        Command(QStringLiteral("PLAY"), QStringLiteral("PREV"));
        QTest::qWait(300);
        QCOMPARE(m_form->CurrentInfo().PID, 0);
        QCOMPARE(PlayingSrc(), src);

        // Two commands within 100 ms: only the second.
        m_form->PlayerFrame()->Control().FlashCommand(QStringLiteral("PLAY"), QStringLiteral("PREV"));
        m_form->PlayerFrame()->Control().FlashCommand(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
        QTRY_VERIFY_WITH_TIMEOUT(Plays(1), kTimeout);
        QCOMPARE(m_form->CurrentInfo().PID, 1);

        // NEXTTOEND at the last entry stops the player.
        m_form->PlayerFrame()->Play(last, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Plays(last), kTimeout);
        Command(QStringLiteral("PLAY"), QStringLiteral("NEXTTOEND"));
        QTRY_COMPARE(PlayingSrc(), QString());
        QCOMPARE(m_form->CurrentInfo().PID, last);
    }

    // REPEATMODE from the strip runs the window's repeat action: check marks in
    // the menus that carry the actions, and the mode back in the page.
    void repeatModeFromTheStrip()
    {
        Command(QStringLiteral("REPEATMODE"), QStringLiteral("3"));
        const QMenu* tray = m_form->TrayMenu()->findChild<QMenu*>(QStringLiteral("miRepeatMode"));
        QVERIFY(tray);
        QStringList checked;
        for (const QAction* a : tray->actions())
            if (a->isChecked())
                checked << a->objectName();
        QCOMPARE(checked, QStringList{QStringLiteral("actRepeatAll")});
        QTRY_COMPARE(RunScript(Player(), QStringLiteral("repeatMode")).toInt(), 3);
        m_form->findChild<QAction*>(QStringLiteral("actRepeatOne"))->trigger();
        QTRY_COMPARE(RunScript(Player(), QStringLiteral("repeatMode")).toInt(), 2);
        QVERIFY(!m_form->findChild<QAction*>(QStringLiteral("actRepeatAll"))->isChecked());
    }

    // A video the site does not know: the status line comes back and the strip keeps waiting.
    void failedResolution()
    {
        TUrlInfo info;
        info.Action = UA_PLAY;
        info.Id = QStringLiteral("nosuchvideo");
        info.Title = QStringLiteral("Gone");
        QVERIFY(m_form->DispatchUrlInfo(info));
        QCOMPARE(Status(), QStringLiteral("Connecting..."));
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Ready"), kTimeout);
        QVERIFY(RunScript(Player(), QStringLiteral("document.body.classList.contains('waiting')")).toBool());
        QCOMPARE(PlayingSrc(), QString());
    }

    // Titles reach the strip as text, from a real link and as typed.
    void titlesAsTyped()
    {
        Search(QStringLiteral("bold"), 1);
        RunScript(Results(), QStringLiteral("document.querySelectorAll('a.btn.play')[0].click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(Plays(0), kTimeout);
        const QString linked =
            RunScript(Player(), QStringLiteral("document.getElementById('title').textContent")).toString();
        // The site writes the markup as entities; the strip shows it as the result page does.
        QCOMPARE(linked, QStringLiteral("<b>Bold</b> <script>alert('x')</script> Love"));
        QCOMPARE(
            RunScript(Player(), QStringLiteral("document.getElementById('title').children.length")).toInt(),
            0);

        TUrlInfo info;
        info.Action = UA_PLAY;
        info.Id = ListValue(QStringLiteral("ID"), 0);
        info.Title = QStringLiteral("<i>Rock</i> + Roll 100% %41");
        m_form->DispatchUrlInfo(info);
        QTRY_COMPARE(
            RunScript(Player(), QStringLiteral("document.getElementById('title').textContent")).toString(),
            info.Title);
        QCOMPARE(
            RunScript(Player(), QStringLiteral("document.getElementById('title').children.length")).toInt(),
            0);
    }

    // The strip's download button hands the song it plays to the window's download.
    void downloadFromTheStrip()
    {
        Search(QStringLiteral("love"));
        Command(QStringLiteral("DOWNLOAD"), QStringLiteral("CURRENT"));
        QTest::qWait(200);
        QCOMPARE(m_form->Session().TaskCount(), 0);
        m_form->PlayerFrame()->Play(2, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Plays(2), kTimeout);
        // The strip's download opens the Download MP3 dialog for the playing song; OK hands it over.
        QString titleShown;
        // The dialog runs its own event loop: a timer looks for it there and answers it.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [this, &titleShown, &answer] {
            TfrmPrepareDownload* dialog = m_form->PrepareDownloadDialog();
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            titleShown = dialog->findChild<QLineEdit*>(QStringLiteral("edtTitle"))->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnDownload")), Qt::LeftButton);
        });
        answer.start(50);
        RunScript(Player(), QStringLiteral("document.getElementById('btnDownload').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Session().TaskCount(), 1, kTimeout);
        TUrlInfo playing;
        playing.Title = ListValue(QStringLiteral("TITLE"), 2);
        TPrepareDownloadModel expected;
        expected.SetInfo(playing);
        QVERIFY(!titleShown.isEmpty());
        QCOMPARE(titleShown, expected.Title());
        const TNameValueList& lines = m_form->Session().Task(0)->Comment();
        QCOMPARE(lines.Value(QStringLiteral("Id")), ListValue(QStringLiteral("ID"), 2));
        QCOMPARE(lines.Value(QStringLiteral("PId")), QStringLiteral("2"));
        QVERIFY(!lines.Value(QStringLiteral("SavePath")).isEmpty());
    }

    // A right click in the strip opens no menu.
    void rightClickShowsNothing()
    {
        QWidget* target = Player()->focusProxy() ? Player()->focusProxy() : Player();
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(400, 35));
        QTest::qWait(300);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!Player()->findChild<QMenu*>());
    }
};

int main(int argc, char** argv)
{
    // The program's engine switches: the player page shares its renderer
    // with the results page it is played from.
    ApplyProgramEngineFlags();
    RegisterProgramUrlSchemes();
    QApplication app(argc, argv);
    TestPlayerInWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PlayerInWindow.moc"
