// "Download all" in the real main window: the result page's link opens one
// dialog for the page (how many songs, one folder and rate, the playlist's
// name), its OK lists a task per song in the page's order and marks every row
// queued; Cancel adds nothing; a page without songs shows no link. The
// archive's question and the playlist's record are routed without a window
// in tst_PageRouter; the songs are saved and the playlist played in
// tst_SavedBatch.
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
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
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
        bool numbersOffered = true;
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
            numbersOffered = !dialog->findChild<QCheckBox*>("cbTrackNumbers")->isHidden();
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
        // A search's results have no order to number by.
        QVERIFY(!numbersOffered);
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

    // "Download all" of a list (the site's feed, through the real extractor):
    // the dialog offers numbering with the list's name, on; OK numbers the tasks.
    void listOffersTrackNumbers()
    {
        QFile::remove(GetSettings()->UserDataPath() + "/downloadlist.sav");
        // The next window finds no unfinished tasks of this one to offer.
        auto forget = qScopeGuard([] { QFile::remove(GetSettings()->UserDataPath() + "/downloadlist.sav"); });
        TfrmMain form;
        form.Engine()->MessageDialogOverride = [&](const QString&, bool& ticked) {
            ticked = false;
            return int(mrOk);
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWebEngineView* page = form.CenterView()->wbMain();
        int length = 0;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            length += song.Genre == "world" && !song.Large ? 1 : 0;
        QVERIFY(form.DoSearch(m_fixture.Site().Url("/feed?genre=world"), 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(page, "document.querySelectorAll('.row').length").toInt() == length, kPageTimeout);
        QString caption;
        bool shown = false;
        bool checked = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, &form, [&] {
            auto* dialog = qobject_cast<TfrmBatchDownload*>(QApplication::activeModalWidget());
            if (!dialog || !caption.isEmpty())
                return;
            auto* box = dialog->findChild<QCheckBox*>("cbTrackNumbers");
            caption = box->text();
            shown = box->isVisible();
            checked = box->isChecked();
            dialog->findChild<QComboBox*>("cbSaveto")->setEditText(m_fixture.Env().Root() + "/numbered");
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        });
        watcher.start(50);
        QVERIFY(ClickElement(page, "#all"));
        QTRY_VERIFY_WITH_TIMEOUT(!caption.isEmpty(), kPageTimeout);
        watcher.stop();
        QVERIFY(shown);
        QVERIFY(checked);
        QVERIFY2(caption.contains("\"Top songs: world\""), qPrintable(caption));
        QCOMPARE(form.Session().TaskCount(), length);
        for (int i = 0; i < length; ++i) {
            QCOMPARE(form.Session().TaskSong(i).Song.Track, i + 1);
            QCOMPARE(form.Session().TaskSong(i).Song.TrackCount, length);
            QCOMPARE(form.Session().TaskSong(i).Song.Album, QString("Top songs: world"));
        }
        form.Session().ClearAll();
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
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
