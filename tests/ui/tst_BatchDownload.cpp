// "Download all" in the real main window: the result page's link opens one
// dialog for the page (how many songs, one folder and rate, the playlist's
// name), its OK lists a task per song in the page's order and marks every row
// queued; Cancel adds nothing; a page without songs shows no link. The
// archive's question, the downloads and the playlist itself are driven to
// the end without a window in tst_PageRouter.
#include "BatchDownloadDialog.h"
#include "CenterView.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "MainWindow.h"
#include "WebClick.h"
#include "WebScript.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kPageTimeout = 30000;

} // namespace

class TestBatchDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString()));
        QVERIFY(m_fixture.CopyWindowFiles());
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        GetSettings()->SetSettingInteger("MusicBitrate", 1);
    }
    void cleanupTestCase() { m_fixture.Stop(); }

    void linkAndDialog_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void linkAndDialog()
    {
        QFETCH(bool, ok);
        // Each row starts without the tasks an earlier one left.
        QFile::remove(GetSettings()->UserDataPath() + "/downloadlist.sav");
        TfrmMain form;
        QStringList messages;
        form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            messages.append(text);
            return int(mrOk);
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWebEngineView* page = form.CenterView()->wbMain();
        QVERIFY(form.DoSearch("love", 1));
        QTRY_VERIFY_WITH_TIMEOUT(RunScript(page, "document.querySelectorAll('.row').length").toInt() == 10,
                                 kPageTimeout);
        QVERIFY(
            RunScript(page, "getComputedStyle(document.getElementById('all')).display != 'none'").toBool());
        QStringList ids;
        for (int i = 0; i < 10; ++i) {
            const QString href =
                RunScript(page,
                          QString("document.querySelectorAll('.row a.dl')[%1].getAttribute('href')").arg(i))
                    .toString();
            ids.append(QRegularExpression("ID=([^&]+)").match(href).captured(1));
        }

        const QString folder = m_fixture.Env().Root() + "/batch-" + QTest::currentDataTag();
        QString count;
        QString playlist;
        QString shownFolder;
        // The dialog runs modal inside the click: it is answered from the event loop.
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, &form, [&] {
            auto* dialog = qobject_cast<TfrmBatchDownload*>(QApplication::activeModalWidget());
            if (!dialog || !count.isEmpty())
                return;
            count = dialog->findChild<QLabel*>("lblSongCount")->text();
            auto* folderBox = dialog->findChild<QComboBox*>("cbSaveto");
            shownFolder = folderBox->currentText();
            folderBox->setEditText(folder);
            playlist = dialog->findChild<QLabel*>("lblPlaylist")->text();
            dialog->findChild<QComboBox*>("cbbRate")->setCurrentIndex(0);
            QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "btnDownload" : "btnCancel"),
                              Qt::LeftButton);
        });
        watcher.start(50);
        QVERIFY(ClickElement(page, "#all"));
        QTRY_VERIFY_WITH_TIMEOUT(!count.isEmpty(), kPageTimeout);
        watcher.stop();
        QCOMPARE(count, QString("10 songs of this page will be downloaded."));
        QCOMPARE(shownFolder, m_fixture.MusicDir());
        QCOMPARE(playlist, QString("Playlist: love.m3u8"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" / ")));
        if (!ok) {
            QCOMPARE(form.Session().TaskCount(), 0);
            QCOMPARE(RunScript(page, "document.querySelectorAll('.row.queued').length").toInt(), 0);
            return;
        }
        QCOMPARE(form.Session().TaskCount(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(form.Session().TaskSong(i).Song.Id, ids[i]);
            QCOMPARE(QFileInfo(form.Session().TaskSong(i).Song.SavePath).absolutePath(), folder);
            QCOMPARE(form.Session().TaskSong(i).Song.Bitrate, 64);
        }
        QTRY_COMPARE(RunScript(page, "document.querySelectorAll('.row.queued').length").toInt(), 10);
        // The folder and rate are offered again next time.
        QCOMPARE(GetSettings()->GetSettingString("MusicSaveTo"), folder);
        QCOMPARE(GetSettings()->GetSettingInteger("MusicBitrate"), 0);
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        GetSettings()->SetSettingInteger("MusicBitrate", 1);
        form.Session().ClearAll();
    }

    void noSongsNoLink()
    {
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWebEngineView* page = form.CenterView()->wbMain();
        QVERIFY(form.DoSearch("zzzznothingmatches", 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(page, "!!document.getElementById('empty') && "
                            "getComputedStyle(document.getElementById('empty')).display == 'block'")
                .toBool(),
            kPageTimeout);
        QCOMPARE(RunScript(page, "getComputedStyle(document.getElementById('all')).display").toString(),
                 QString("none"));
    }

private:
    TFrontEndFixture m_fixture;
};

QTEST_MAIN(TestBatchDownload)
#include "tst_BatchDownload.moc"
