// The main window with a download archive: a song the archive holds asks
// once whether to save it again (No adds nothing and opens no dialog, Yes
// goes on to "Download MP3"), the saved song's line then names its new file,
// and a damaged archive is reported and left as it was.
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "MainWindow.h"
#include "PrepareDownloadDialog.h"

#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

} // namespace

class TestArchiveQuestion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString()));
        QVERIFY(m_fixture.CopyWindowFiles());
        m_archive = m_fixture.Env().Root() + "/archive.txt";
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        GetSettings()->SetSettingBool("Settings.ArchiveEnabled", true);
        GetSettings()->SetSettingstring("Settings.ArchiveFile", m_archive);
    }
    void cleanupTestCase() { m_fixture.Stop(); }

    void archivedSongAsksOnce()
    {
        const TSiteSim::TSong song = m_fixture.ShortSongs().at(0);
        HermeticEnv::WriteFile(m_archive, (song.Id + "\t/old/Song.mp3\n").toUtf8());
        TfrmMain form;
        QStringList questions;
        int answer = mrNo;
        form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            questions.append(text);
            return answer;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Session().LoadSearchInfo());
        QSignalSpy tagged(&form.Session(), &TDownloadSession::SongTagged);

        // No: no dialog, no task. A dialog that opened all the same is cancelled and counted.
        int dialogs = 0;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, &form, [&] {
            if (TfrmPrepareDownload* dialog = form.PrepareDownloadDialog(); dialog && dialog->isVisible()) {
                ++dialogs;
                dialog->reject();
            }
        });
        watcher.start(50);
        form.Download(TFrontEndFixture::Link(song, 0));
        watcher.stop();
        QCOMPARE(questions, QStringList{"Already downloaded to /old/Song.mp3: download again?"});
        QCOMPARE(dialogs, 0);
        QCOMPARE(form.Session().TaskCount(), 0);

        // Yes: the dialog follows and its OK adds the task.
        answer = mrYes;
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.PrepareDownloadDialog() != nullptr);
            QTRY_VERIFY(form.PrepareDownloadDialog()->isVisible());
            QTest::mouseClick(form.PrepareDownloadDialog()->findChild<QPushButton*>("btnDownload"),
                              Qt::LeftButton);
        });
        form.Download(TFrontEndFixture::Link(song, 0));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(form.Session().TaskCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        const QString saved = form.Session().Task(0)->Comment().Value("SavePath");
        QCOMPARE(HermeticEnv::ReadFile(m_archive), (song.Id + '\t' + saved + '\n').toUtf8());
        form.Session().ClearAll();
    }

    // A damaged archive holds no song back: the user is told why nothing is
    // asked, and the file is not rewritten.
    void damagedArchiveIsReported()
    {
        const QByteArray damaged = "not an id\n";
        HermeticEnv::WriteFile(m_archive, damaged);
        TfrmMain form;
        QStringList questions;
        form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            questions.append(text);
            return int(mrOk);
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Session().LoadSearchInfo());
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY(form.PrepareDownloadDialog() != nullptr);
            QTRY_VERIFY(form.PrepareDownloadDialog()->isVisible());
            form.PrepareDownloadDialog()->reject();
        });
        form.Download(TFrontEndFixture::Link(m_fixture.ShortSongs().at(1), 0));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].startsWith("The download archive cannot be used: " + m_archive + ", line 1"),
                 qPrintable(questions[0]));
        QCOMPARE(HermeticEnv::ReadFile(m_archive), damaged);
    }

private:
    TFrontEndFixture m_fixture;
    QString m_archive;
};

QTEST_MAIN(TestArchiveQuestion)
#include "tst_ArchiveQuestion.moc"
