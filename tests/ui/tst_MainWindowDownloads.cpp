// The main window's download side with a real site: a download command from
// a result opens "Download MP3" with the song's title, OK adds the task to
// the list panel, the row ends Finished with the typed tags in the MP3; and at
// the next start the restart question decides about unfinished tasks; a full
// disk is told, and Exit with a list the disk would not take offers to stay.
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadListView.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PrepareDownloadDialog.h"
#include "StatusForm.h"
#include "TagLibReader.h"
#include "TaskListAutosave.h"
#include "TempFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int kSongTimeout = 180000;

} // namespace

class TestMainWindowDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString()));
        // The window's pages and pictures come from the program folder.
        QVERIFY(m_fixture.CopyWindowFiles());
    }
    void cleanupTestCase() { m_fixture.Stop(); }

    // A fresh home: the first song, taken as the dialog offers it, lands in
    // the XDG music folder at 192 kbit/s, under the name the dialog showed.
    void firstDownloadOfAFreshHome()
    {
        QVERIFY(GetSettings()->GetSettingString("MusicSaveTo").isEmpty());
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Session().LoadSearchInfo());
        QSignalSpy tagged(&form.Session(), &TDownloadSession::SongTagged);
        TSiteSim::TSong song = m_fixture.ShortSongs().at(0);
        // A title with characters a file name cannot keep.
        song.Title = "Don't Stop: Believin'";
        QString nameShown;
        QString folderShown;
        int rateShown = -1;
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.PrepareDownloadDialog() != nullptr);
            TfrmPrepareDownload* dialog = form.PrepareDownloadDialog();
            QTRY_VERIFY(dialog->isVisible());
            nameShown = dialog->findChild<QLineEdit*>("edtFileName")->text();
            folderShown = dialog->findChild<QComboBox*>("cbSaveto")->currentText();
            rateShown = dialog->findChild<QComboBox*>("cbbRate")->currentIndex();
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        });
        form.Download(TFrontEndFixture::Link(song, 0));
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        QCOMPARE(QDir::fromNativeSeparators(folderShown), music);
        QCOMPARE(rateShown, 2);
        QCOMPARE(form.Session().TaskCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        const QString mp3 = tagged.first().first().toString();
        QCOMPARE(QFileInfo(mp3).absolutePath(), music);
        QCOMPARE(QFileInfo(mp3).fileName(), nameShown);
        QCOMPARE(form.Session().Task(0)->Comment().Value("Bitrate"), QString("192"));
        // FFmpeg's own reader finds the rate in the file.
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate",
                                "-of", "csv=p=0", mp3});
        QVERIFY(probe.waitForFinished(60000));
        // The reader adds the song's loudness as side data after the rate.
        QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed().section(',', 0, 0),
                 QString("192000"));
        // The next window starts with an empty list, not with this song's row.
        form.Session().ClearAll();
        QVERIFY(form.Session().SaveTaskList());
        QFile::remove(mp3);
    }

    void downloadCommandThroughTheDialog()
    {
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        GetSettings()->SetSettingBool("Settings.ShowListWhenAddTask", true);
        GetSettings()->SetSettingBool("Settings.DownloadListVisible", false);
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Session().LoadSearchInfo());
        QSignalSpy tagged(&form.Session(), &TDownloadSession::SongTagged);

        const TSiteSim::TSong song = m_fixture.ShortSongs().at(2);
        QString titleShown;
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.PrepareDownloadDialog() != nullptr);
            TfrmPrepareDownload* dialog = form.PrepareDownloadDialog();
            QTRY_VERIFY(dialog->isVisible());
            titleShown = dialog->findChild<QLineEdit*>("edtTitle")->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnShowTagEdit"), Qt::LeftButton);
            QTest::keyClicks(dialog->findChild<QComboBox*>("cbArtist")->lineEdit(), "Window Band");
            QTest::keyClicks(dialog->findChild<QComboBox*>("cbAlbum")->lineEdit(), "Window Album");
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        });
        QVERIFY(form.DispatchUrlInfo(TFrontEndFixture::Link(song, 1)));
        QCOMPARE(titleShown, song.Title.left(30));
        TfrmDownloadList* list = form.DownloadListView();
        QVERIFY(list != nullptr);
        QCOMPARE(list->Model()->rowCount(), 1);
        QVERIFY(form.ListVisible());
        QVERIFY(list->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        QCOMPARE(list->Model()->StatusText(0), "Finished");
        QTRY_COMPARE(form.StatusForm()->StatusInfo(), QString("No task."));
        const QString mp3 = form.Session().Task(0)->Comment().Value("SavePath");
        QCOMPARE(mp3, m_fixture.MusicDir() + "/Window Band-" + song.Title.left(30) + ".mp3");
        const TTagLibView tags = ReadWithTagLib(mp3);
        QCOMPARE(tags.V2Title, song.Title.left(30));
        QCOMPARE(tags.V2Artist, "Window Band");
        QCOMPARE(tags.V2Album, "Window Album");

        // The same song again: the dialog's Cancel adds nothing.
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.PrepareDownloadDialog() != nullptr);
            QTest::mouseClick(form.PrepareDownloadDialog()->findChild<QPushButton*>("btnCancel"),
                              Qt::LeftButton);
        });
        form.Download(TFrontEndFixture::Link(song, 1));
        QCOMPARE(form.Session().TaskCount(), 1);

        // Options from the window: the limit reaches the scheduler, the status line is refreshed.
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.SettingsDialog() != nullptr);
            form.SettingsDialog()->findChild<QSpinBox*>("edtMaxTasks")->setValue(4);
            QTest::mouseClick(form.SettingsDialog()->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        form.findChild<QAction*>("actOption")->trigger();
        QCOMPARE(form.Session().MaxTasks(), 4);
        QCOMPARE(form.StatusForm()->StatusInfo(), "No task.");
        form.Session().ClearAll();
        // The next window starts with an empty list, not with this song's row.
        QVERIFY(form.Session().SaveTaskList());
    }

    // The tray menu's Pause All holds every task (running and waiting) with
    // its slot freed; Resume All lets them run again, within the limit.
    void pauseAllAndResumeAllFromTheTray()
    {
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TDownloadSession& session = form.Session();
        session.SetMaxTasks(1);
        for (int i = 0; i < 2; ++i) {
            auto item = std::make_unique<TDownloadItem>();
            item->SetURL(
                m_fixture.Site().Url(QStringLiteral("/download_task?fault=stall&delay=60000&v=p%1").arg(i)));
            item->SetFileName(GetTempFolder() + QStringLiteral("p%1.mtd").arg(i));
            item->Comment().SetValue("SavePath", m_fixture.Env().Root() + QStringLiteral("/p%1.mp3").arg(i));
            QVERIFY(session.AppendTask(std::move(item)));
        }
        session.Resume();
        QVERIFY(session.IsDownloading());
        QCOMPARE(session.Task(1)->DownloadState(), KReady);

        auto* tray = form.findChild<QMenu*>("spsknpmnTrayIcon");
        QVERIFY(tray);
        QAction* pauseAll = form.findChild<QAction*>("actPauseAll");
        QAction* resumeAll = form.findChild<QAction*>("actResumeAll");
        QVERIFY(pauseAll && resumeAll);
        QVERIFY(tray->actions().contains(pauseAll) && tray->actions().contains(resumeAll));
        pauseAll->trigger();
        QCOMPARE(session.Task(0)->DownloadState(), KPaused);
        QCOMPARE(session.Task(1)->DownloadState(), KPaused);
        QVERIFY(!session.IsDownloading());
        QCOMPARE(form.DownloadListView()->Model()->StatusText(1), QStringLiteral("Paused"));
        resumeAll->trigger();
        QVERIFY(session.Task(0)->DownloadState() != KPaused && session.Task(0)->DownloadState() != KReady);
        QCOMPARE(session.Task(1)->DownloadState(), KReady);
        session.ClearAll();
    }

    void restartQuestionAtNextStart_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("tasksLeft");
        QTest::newRow("OK resumes") << 1 << int(mrOk) << true << 3;
        QTest::newRow("Cancel removes the unfinished") << 1 << int(mrCancel) << true << 1;
        QTest::newRow("option unticked removes without asking") << 2 << int(mrOk) << false << 1;
    }
    void restartQuestionAtNextStart()
    {
        QFETCH(int, stored);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, tasksLeft);
        {
            TDownloadSession previous({});
            const QList<EDownloadState> states{KReady, KFinished, KReady};
            for (int i = 0; i < states.size(); ++i) {
                auto item = std::make_unique<TDownloadItem>();
                item->SetURL(m_fixture.Site().Url(
                    QStringLiteral("/download_task?fault=stall&delay=60000&v=x%1").arg(i)));
                // Only tasks of the program's own folders load again.
                item->SetFileName(GetTempFolder() + QStringLiteral("t%1.mtd").arg(i));
                item->Comment().SetValue("SavePath",
                                         m_fixture.Env().Root() + QStringLiteral("/t%1.mp3").arg(i));
                item->Comment().SetValue("Title", QStringLiteral("Task %1").arg(i));
                // A finished song's MP3 is there; one without it loads as failed.
                if (states[i] == KFinished)
                    HermeticEnv::WriteFile(m_fixture.Env().Root() + QStringLiteral("/t%1.mp3").arg(i), "ID3");
                item->LoadState(states[i]);
                QVERIFY(previous.AppendTask(std::move(item)));
            }
            QVERIFY(previous.SaveTaskList());
        }
        GetSettings()->SetMessageShowAgainResult(24, stored);
        TfrmMain form;
        QStringList questions;
        form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            questions.append(text);
            return answer;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(questions,
                 asked ? QStringList{"Would you like to restart the incomplete task?"} : QStringList());
        QCOMPARE(form.Session().TaskCount(), tasksLeft);
        QCOMPARE(form.DownloadListView()->Model()->rowCount(), tasksLeft);
        if (tasksLeft == 3)
            QVERIFY(form.Session().IsDownloading());
        // Restoring from the tray asks nothing again.
        form.hide();
        form.show();
        QCOMPARE(questions.size(), asked ? 1 : 0);
        form.Session().ClearAll();
    }

    // The data folder's disk fills up: the status line and one message say
    // so; Exit offers to stay, and staying keeps the task; with room again
    // the list is saved without being asked, and Exit asks nothing more.
    void fullDiskToldAndExitOffersToStay()
    {
        if (::getuid() != 0)
            QSKIP("a small file system of its own needs root to mount");
        const QString data = GetSettings()->UserDataPath().chopped(1);
        QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", data}), 0);
        const auto unmount = qScopeGuard([&data] { QProcess::execute("umount", {"-l", data}); });

        TfrmMain form;
        QStringList questions;
        int answer = mrOk;
        form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            questions.append(text);
            return answer;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString file = form.Session().TaskListFileName();
        const QString filler = data + "/filler";
        {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (fill.write(block) == block.size()) {
            }
        }
        // A song waits in the list (paused: nothing to fetch).
        auto item = std::make_unique<TDownloadItem>();
        const QString url = m_fixture.Site().Url(QStringLiteral("/download_task?v=fulldisk"));
        item->SetURL(url);
        item->SetFileName(m_fixture.Env().Root() + QStringLiteral("/fulldisk.mtd"));
        item->Comment().SetValue("Title", "Full disk song");
        item->LoadState(KPaused);
        QVERIFY(form.Session().AppendTask(std::move(item)));
        form.Autosave()->Changed();

        QTRY_VERIFY_WITH_TIMEOUT(form.Autosave()->IsFailing(), 10000);
        QTRY_COMPARE(questions.size(), 1);
        QVERIFY2(questions.first().startsWith("The download list cannot be saved to " + file),
                 qPrintable(questions.first()));
        QTRY_VERIFY(form.StatusForm()->StatusInfo().startsWith("The download list cannot be saved"));
        // Tried again, not asked again.
        QSignalSpy saved(form.Autosave(), &TTaskListAutosave::Saved);
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.first().first().toBool(), false);
        QCOMPARE(questions.size(), 1);

        answer = mrCancel;
        form.findChild<QAction*>("actExit")->trigger();
        QCOMPARE(questions.size(), 2);
        QVERIFY2(questions.last().endsWith("Exit anyway?"), qPrintable(questions.last()));
        QVERIFY(form.isVisible());
        QCOMPARE(form.Session().TaskCount(), 1);

        QVERIFY(QFile::remove(filler));
        QTRY_VERIFY_WITH_TIMEOUT(!form.Autosave()->IsFailing(), 20000);
        QVERIFY(HermeticEnv::ReadFile(file).contains(url.toUtf8()));
        QCOMPARE(questions.size(), 2);

        // Exit now asks nothing and ends the program with the list saved.
        QTimer::singleShot(0, &form, [&] { form.findChild<QAction*>("actExit")->trigger(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(60000);
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(questions.size(), 2);
        QVERIFY(HermeticEnv::ReadFile(file).contains(url.toUtf8()));
    }

private:
    TFrontEndFixture m_fixture;
};

QTEST_MAIN(TestMainWindowDownloads)
#include "tst_MainWindowDownloads.moc"
