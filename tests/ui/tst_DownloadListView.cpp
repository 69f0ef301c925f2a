// The download list panel as a real window over a real session and a real
// site: a song handed over from the "Download MP3" dialog goes through its
// states to Finished with the typed tags in the MP3; a song that fails while
// the site is down finishes after "Download again"; a server's hostile status
// text shows as text in the row's tool tip; and the list commands (open, move,
// remove with its question, clear completed, remove all).
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadListView.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "GuiHost.h"
#include "KTDesktopOpener.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PrepareDownloadDialog.h"
#include "TagLibReader.h"
#include "UrlRecorder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

struct TRow
{
    EDownloadState State;
    QString Title;
};

void AddTasks(TDownloadSession& session, const QList<TRow>& rows, const QString& folder)
{
    for (const TRow& row : rows) {
        auto item = std::make_unique<TDownloadItem>();
        item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=") + row.Title);
        item->SetFileName(folder + QLatin1Char('/') + row.Title + QStringLiteral(".mp3.mtd"));
        item->Comment().SetValue(QStringLiteral("Title"), row.Title);
        item->Comment().SetValue(QStringLiteral("SavePath"), folder + QLatin1Char('/') + row.Title + ".mp3");
        item->LoadState(row.State);
        QVERIFY(session.AppendTask(std::move(item)));
    }
}

QStringList Titles(const TDownloadSession& session)
{
    QStringList titles;
    for (int i = 0; i < session.TaskCount(); ++i)
        titles.append(session.Task(i)->Comment().Value(QStringLiteral("Title")));
    return titles;
}

} // namespace

class TestDownloadListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString())); }
    void cleanupTestCase() { m_fixture.Stop(); }

    void songFromTheDialogToTaggedMp3()
    {
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TfrmDownloadList view(session, &host.Window);
        view.resize(784, 125);
        host.Window.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.Window));
        QStringList statusLine;
        connect(&view, &TfrmDownloadList::StatusInfoChanged, &view,
                [&statusLine](const QString& text) { statusLine.append(text); });
        QStringList seen;
        connect(view.Model(), &QAbstractItemModel::dataChanged, &view, [&](const QModelIndex& from) {
            const QString text = view.Model()->StatusText(from.row());
            if (seen.isEmpty() || seen.last() != text)
                seen.append(text);
        });
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);

        const TSiteSim::TSong song = m_fixture.ShortSongs().first();
        const TUrlInfo link = TFrontEndFixture::Link(song, 4);
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        TfrmPrepareDownload dialog(&host.Window);
        dialog.SetInfo(link);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The name shown is the one that will be written: markup characters a file name cannot hold are left
        // out.
        const QString nameShown = dialog.findChild<QLineEdit*>("edtFileName")->text();
        QCOMPARE(nameShown, CleanFileName(song.Title) + ".mp3");
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnShowTagEdit"), Qt::LeftButton);
        dialog.findChild<QComboBox*>("cbArtist")->lineEdit()->insert("Zoë Band");
        QTest::keyClicks(dialog.findChild<QComboBox*>("cbAlbum")->lineEdit(), "Live Album");
        dialog.findChild<QComboBox*>("cbbRate")->setCurrentIndex(2);
        const QString nameAtOk = dialog.findChild<QLineEdit*>("edtFileName")->text();
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TUrlInfo handed = session.Download(link, dialog.Model().Request());
        // The typed artist leads the name; the name cleaned of what a file name cannot hold.
        QCOMPARE(handed.SavePath, dialog.GetSaveToFullPath(".mp3"));
        QVERIFY2(handed.SavePath.startsWith(m_fixture.MusicDir() + "/Zoë Band-"),
                 qPrintable(handed.SavePath));
        QCOMPARE(handed.Bitrate, 192);
        QCOMPARE(QFileInfo(handed.SavePath).fileName(), nameAtOk);
        QCOMPARE(view.Model()->rowCount(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        QCOMPARE(view.Model()->StatusText(0), "Finished");
        QVERIFY2(seen.contains("Connecting") && seen.indexOf("Connecting") < seen.indexOf("Finished"),
                 qPrintable(seen.join(", ")));
        QVERIFY2(statusLine.contains("1 task is running."), qPrintable(statusLine.join(", ")));
        QCOMPARE(statusLine.last(), "No task.");
        const TTagLibView tags = ReadWithTagLib(handed.SavePath);
        QCOMPARE(tags.V2Title, dialog.Model().Title());
        QCOMPARE(tags.V2Title, song.Title.left(30));
        QCOMPARE(tags.V2Artist, "Zoë Band");
        QCOMPARE(tags.V2Album, "Live Album");

        // Opening the finished row hands the MP3 to the desktop.
        UrlRecorder desktop({QStringLiteral("file")});
        auto* list = view.findChild<QTreeView*>("lvDL");
        view.SelectRow(0);
        QVERIFY(view.actOpenFile->isEnabled());
        const QPoint cell = list->visualRect(list->model()->index(0, 1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(desktop.opened, QStringList{QUrl::fromLocalFile(handed.SavePath).toString()});
        view.actOpenContainingFolder->trigger();
        QCOMPARE(desktop.opened.last(), QUrl::fromLocalFile(m_fixture.MusicDir() + "/").toString());
    }

    // The site is down while the song is fetched: the row fails; once the
    // site is back, "Download again" finishes it.
    void failedSongDownloadedAgain()
    {
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TfrmDownloadList view(session, &host.Window);
        view.show();
        const int port = m_fixture.Site().Port();
        m_fixture.Site().Stop();

        const TSiteSim::TSong song = m_fixture.ShortSongs().at(1);
        TPrepareDownloadModel model;
        model.Load();
        model.SetSaveTo(m_fixture.MusicDir());
        model.SetInfo(TFrontEndFixture::Link(song, 0));
        session.Download(TFrontEndFixture::Link(song, 0), model.Request());
        // The row says why in the list itself, with its own picture.
        QTRY_VERIFY_WITH_TIMEOUT(view.Model()->StatusText(0).startsWith("Failed: "), 60000);
        QVERIFY(view.Model()->StatusText(0).size() > QString("Failed: ").size());
        QCOMPARE(view.Model()->index(0, 0).data(TDownloadListModel::KImageRole).toInt(), 3);
        view.SelectRow(0);
        QVERIFY(view.actRestart->isEnabled());
        QVERIFY(!view.actOpenFile->isEnabled());

        QVERIFY2(m_fixture.Site().Start({"--port", QString::number(port)}),
                 qPrintable(m_fixture.Site().ErrorString()));
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        view.actRestart->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        QCOMPARE(view.Model()->StatusText(0), "Finished");
        QVERIFY(QFileInfo(model.GetSaveToFullPath(".mp3")).size() > 0);
    }

    // Space on a downloading row pauses it (its bytes stay), the menu's
    // Resume continues it with a range request, and it finishes.
    void pauseWithSpaceResumeFromTheMenu()
    {
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TfrmDownloadList view(session, &host.Window);
        view.resize(784, 125);
        host.Window.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.Window));
        TSiteSim& site = m_fixture.Site();
        site.Get("/admin/media?reset=1&rate=100000");

        const TSiteSim::TSong song = m_fixture.ShortSongs().at(2);
        TPrepareDownloadModel model;
        model.Load();
        model.SetSaveTo(m_fixture.MusicDir());
        model.SetInfo(TFrontEndFixture::Link(song, 0));
        session.Download(TFrontEndFixture::Link(song, 0), model.Request());
        QTRY_VERIFY_WITH_TIMEOUT(session.Progress(0).Readed > 0, 60000);
        view.SelectRow(0);
        QVERIFY(view.actPause->isEnabled());
        QVERIFY(!view.actResume->isEnabled());

        auto* list = view.findChild<QTreeView*>("lvDL");
        QVERIFY(list);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(session.Task(0)->DownloadState(), KPaused);
        QCOMPARE(view.Model()->StatusText(0), "Paused");
        QCOMPARE(view.Model()->index(0, 0).data(TDownloadListModel::KImageRole).toInt(), 4);
        QVERIFY(QFileInfo(session.Task(0)->FileName()).size() > 0);
        QVERIFY(!view.actPause->isEnabled());
        QVERIFY(view.actResume->isEnabled());

        site.Get("/admin/media?rate=0");
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        QVERIFY(view.pmDL->actions().contains(view.actResume));
        view.actResume->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        QCOMPARE(view.Model()->StatusText(0), "Finished");
        QCOMPARE(site.Stat("ranges"), 1);
    }

    // A server whose status text is markup: the row's tool tip shows it as
    // the text it is (no link, no picture loaded from a local file), cut short.
    void hostileStatusTextShownAsText()
    {
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TfrmDownloadList view(session, &host.Window);
        view.resize(784, 125);
        host.Window.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.Window));
        const QString hostile = QStringLiteral("<a href=\"http://x/\">link</a> <img src=\"file://%1\"> ")
                                    .arg(m_fixture.Env().Root() + "/secret.png") +
                                QString(300, QLatin1Char('z'));
        TKTSettings* settings = GetSettings();
        const QString getVideo = settings->GetSettingString("FLVGetVideoURI");
        QString faulty = getVideo;
        faulty.replace("/get_video?", "/get_video?fault=status&status=500&text=" +
                                          QString::fromLatin1(QUrl::toPercentEncoding(hostile)) + "&");
        settings->SetSettingstring("FLVGetVideoURI", faulty);

        const TSiteSim::TSong song = m_fixture.ShortSongs().at(3);
        TPrepareDownloadModel model;
        model.Load();
        model.SetSaveTo(m_fixture.MusicDir());
        model.SetInfo(TFrontEndFixture::Link(song, 0));
        session.Download(TFrontEndFixture::Link(song, 0), model.Request());
        // The cell itself carries the reason now, so only its start is fixed.
        QTRY_VERIFY_WITH_TIMEOUT(view.Model()->StatusText(0).startsWith("Failed: "), 60000);
        settings->SetSettingstring("FLVGetVideoURI", getVideo);

        auto* list = view.findChild<QTreeView*>("lvDL");
        QVERIFY(list);
        const QModelIndex status = list->model()->index(0, TDownloadListModel::KColStatus);
        const QString tip = status.data(Qt::ToolTipRole).toString();
        // What the tool tip's renderer makes of it: exactly the text, nothing live.
        QTextDocument rendered;
        rendered.setHtml(tip);
        const QString shown = rendered.toPlainText();
        QVERIFY2(shown.startsWith("Failed: HTTP 500 " + hostile.left(60)), qPrintable(shown));
        QVERIFY2(shown.endsWith("zzz...") && shown.size() < 260, qPrintable(shown));
        for (QTextBlock block = rendered.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QVERIFY(!it.fragment().charFormat().isAnchor());
                QVERIFY(!it.fragment().charFormat().isImageFormat());
            }
        // The view shows that tip on hover.
        const QRect cell = list->visualRect(status);
        QHelpEvent hover(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }

    void listCommands()
    {
        TGuiHost host;
        TDownloadSession session({});
        TfrmDownloadList view(session, &host.Window);
        view.show();
        const QString music = m_fixture.MusicDir();
        AddTasks(session, {{KFinished, "A"}, {KDownloading, "B"}, {KReady, "C"}, {KFinished, "D"}}, music);
        QCOMPARE(view.Model()->rowCount(), 4);

        // Move: the moved task stays selected.
        view.SelectRow(2);
        view.actMoveUp->trigger();
        QCOMPARE(Titles(session), (QStringList{"A", "C", "B", "D"}));
        QCOMPARE(view.SelectedRow(), 1);
        view.actMoveUp->trigger();
        QCOMPARE(Titles(session), (QStringList{"C", "A", "B", "D"}));
        QVERIFY(!view.actMoveUp->isEnabled());
        view.actMoveDown->trigger();
        QCOMPARE(Titles(session), (QStringList{"A", "C", "B", "D"}));

        // Removing the downloading task asks first; No keeps it.
        view.SelectRow(2);
        host.Answer = mrNo;
        view.actRemoveTask->trigger();
        QCOMPARE(host.Asked, QStringList{"Are you sure to stop this running task?"});
        QCOMPARE(Titles(session), (QStringList{"A", "C", "B", "D"}));
        host.Answer = mrYes;
        view.actRemoveTask->trigger();
        QCOMPARE(Titles(session), (QStringList{"A", "C", "D"}));
        // A waiting task goes without a question.
        host.Asked.clear();
        view.SelectRow(1);
        view.actRemoveTask->trigger();
        QCOMPARE(host.Asked, QStringList());
        QCOMPARE(Titles(session), (QStringList{"A", "D"}));

        AddTasks(session, {{KFailed, "E"}}, music);
        QVERIFY(view.actClearFinishedTask->isEnabled());
        view.actClearFinishedTask->trigger();
        QCOMPARE(Titles(session), QStringList{"E"});
        QVERIFY(!view.actClearFinishedTask->isEnabled());

        host.Answer = mrCancel;
        view.actClearAll->trigger();
        QCOMPARE(session.TaskCount(), 1);
        QCOMPARE(host.Asked.last(), "Remove all tasks from download list. Are you sure?");
        host.Answer = mrOk;
        view.actClearAll->trigger();
        QCOMPARE(session.TaskCount(), 0);
        QVERIFY(!view.actClearAll->isEnabled());
        // Run on an empty list (from a menu opened before it emptied) it still asks, and stays disabled.
        const qsizetype asked = host.Asked.size();
        view.actClearAllExecute();
        QCOMPARE(host.Asked.size(), asked + 1);
        QVERIFY(!view.actClearAll->isEnabled());
    }

    // Several rows at once: Pause and Resume act on each, Delete removes the
    // selection after one question (a running task among them), and a new
    // task at the end of a long list is scrolled into view.
    void severalRowsAtOnce()
    {
        TGuiHost host;
        TDownloadSession session({});
        // Nothing starts by itself here: every task waits or is set by hand.
        session.SetMaxTasks(1);
        TfrmDownloadList view(session, &host.Window);
        view.resize(784, 125);
        host.Window.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.Window));
        const QString music = m_fixture.MusicDir();
        AddTasks(session, {{KDownloading, "A"}, {KReady, "B"}, {KReady, "C"}, {KFinished, "D"}}, music);
        auto* list = view.findChild<QTreeView*>("lvDL");
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);

        view.SelectRows({1, 2});
        QCOMPARE(view.SelectedRows(), (QList<int>{1, 2}));
        QVERIFY(view.actPause->isEnabled());
        view.actPause->trigger();
        QCOMPARE(session.Task(1)->DownloadState(), KPaused);
        QCOMPARE(session.Task(2)->DownloadState(), KPaused);
        QVERIFY(view.actResume->isEnabled());
        QVERIFY(!view.actMoveUp->isEnabled()); // moving takes one row

        // Delete with the running task among the selection: one question; No keeps all.
        view.SelectRows({0, 2, 3});
        list->setFocus();
        host.Answer = mrNo;
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(host.Asked, QStringList{"Are you sure to stop this running task?"});
        QCOMPARE(Titles(session), (QStringList{"A", "B", "C", "D"}));
        host.Answer = mrYes;
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(host.Asked.size(), 2);
        QCOMPARE(Titles(session), QStringList{"B"});

        // A long list: the newest task comes into view.
        QList<TRow> many;
        for (int i = 0; i < 40; ++i)
            many.append({KFinished, QStringLiteral("Song %1").arg(i)});
        AddTasks(session, many, music);
        const QRect viewport = list->viewport()->rect();
        const QRect last = list->visualRect(list->model()->index(session.TaskCount() - 1, 0));
        QVERIFY2(viewport.intersects(last),
                 qPrintable(QStringLiteral("%1 below %2").arg(last.top()).arg(viewport.bottom())));
    }

    // Without a program to open them, the MP3 and its folder are named in a
    // message: when there is no opener at all, and when the desktop's opener
    // answers that nothing opens them. The window goes on while it decides.
    void openingWithoutAnOpener_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown"); // below the music folder
        QTest::addColumn<bool>("opener");   // an opener that finds no program for it
        QTest::newRow("file") << "actOpenFile"
                              << "/A.mp3" << false;
        QTest::newRow("folder") << "actOpenContainingFolder"
                                << "/" << false;
        QTest::newRow("file, opener says no") << "actOpenFile"
                                              << "/A.mp3" << true;
        QTest::newRow("folder, opener says no") << "actOpenContainingFolder"
                                                << "/" << true;
    }
    void openingWithoutAnOpener()
    {
        QFETCH(QString, action);
        QFETCH(QString, shown);
        QFETCH(bool, opener);
        TGuiHost host;
        TDownloadSession session({});
        TfrmDownloadList view(session, &host.Window);
        view.show();
        const QString music = m_fixture.MusicDir();
        AddTasks(session, {{KFinished, "A"}}, music);
        view.SelectRow(0);
        const QString programs = m_fixture.Env().Root() + (opener ? "/desktop" : "/no-programs");
        const QString asked = programs + "/asked";
        const QString answer = programs + "/answer";
        if (opener) {
            // Stands in for the desktop's opener without a program for the file:
            // it notes what it was given and, once told to answer, fails as it does.
            // Its own PATH: the program's holds nothing else here.
            QVERIFY(QDir().mkpath(programs));
            QFile::remove(asked);
            QFile::remove(answer);
            HermeticEnv::WriteFile(
                programs + "/xdg-open",
                QString(
                    "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s' \"$1\" > '%1'\n"
                    "n=0; while [ ! -e '%2' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\nexit 3\n")
                    .arg(asked, answer)
                    .toUtf8());
            QVERIFY(QFile::setPermissions(programs + "/xdg-open",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
        qputenv("PATH", QFile::encodeName(programs));
        qunsetenv("BROWSER");
        if (opener)
            TKTDesktopOpener::Install();
        view.findChild<QAction*>(action)->trigger();
        qputenv("PATH", path);
        if (opener) {
            // The opener has the file and has not answered; nothing is said yet.
            QTRY_COMPARE(QString::fromUtf8(HermeticEnv::ReadFile(asked)), music + shown);
            QVERIFY2(host.Asked.isEmpty(), qPrintable(host.Asked.join(" | ")));
            HermeticEnv::WriteFile(answer, "");
        }
        QTRY_COMPARE(host.Asked.size(), 1);
        QVERIFY2(host.Asked.first().contains(QDir::toNativeSeparators(music + shown)),
                 qPrintable(host.Asked.first()));
    }

    // A song of the real site behind its bot check (the stand-in extractor):
    // the window offers, once, the browsers whose profile folders exist; the
    // one chosen becomes the setting and the song is saved with its cookies.
    void botCheckOffersBrowserCookies()
    {
        const QString home = m_fixture.Env().Home();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/chromium")));
        qputenv("TW_STANDIN_SITE", m_fixture.Site().Url().toUtf8());
        qputenv("TW_STANDIN_BOTCHECK", "1");
        GetSettings()->SetSettingstring("Extractor.Command",
                                        qEnvironmentVariable("TW_SOURCE_DIR") +
                                            QStringLiteral("/tests/support/standin-extractor.py"));
        GetSettings()->SetSettingstring("Extractor.CookiesFromBrowser", QString());
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        const auto restore = qScopeGuard([] {
            qunsetenv("TW_STANDIN_SITE");
            qunsetenv("TW_STANDIN_BOTCHECK");
            GetSettings()->SetSettingstring("Extractor.Command", QString());
            GetSettings()->SetSettingstring("Extractor.CookiesFromBrowser", QString());
        });
        TGuiHost host;
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TfrmDownloadList view(session, &host.Window);
        host.Window.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.Window));
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const TSiteSim::TSong song = m_fixture.ShortSongs().first();
        TUrlInfo link = TFrontEndFixture::Link(song, 4);
        link.Id = QStringLiteral("https://www.youtube.com/watch?v=") + song.Id;
        TfrmPrepareDownload dialog(&host.Window);
        dialog.SetInfo(link);
        TTaskId task;
        session.Download(link, dialog.Model().Request(), &task);
        const int index = session.TaskRow(task);
        QVERIFY(index >= 0);

        // The offer runs its own event loop: it is answered from a timer, as a person would.
        QStringList offers;
        QStringList items;
        EDownloadState stateAtOffer = KNone;
        QString reasonAtOffer;
        QTimer answer;
        connect(&answer, &QTimer::timeout, &view, [&] {
            auto* offer = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (offer == nullptr || !offer->isVisible())
                return;
            offers.append(offer->labelText());
            items = offer->comboBoxItems();
            stateAtOffer = session.Task(index)->DownloadState();
            reasonAtOffer = session.Task(index)->FailReason();
            offer->setTextValue(QStringLiteral("chromium"));
            offer->accept();
        });
        answer.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 ||
                                     (offers.size() == 1 && session.Task(index)->DownloadState() == KFailed &&
                                      QApplication::activeModalWidget() == nullptr),
                                 kSongTimeout);
        QCOMPARE(offers.size(), 1);
        QVERIFY2(offers.first().contains(QLatin1String("a person is watching")), qPrintable(offers.first()));
        QCOMPARE(items, (QStringList{"firefox", "chromium"}));
        QCOMPARE(stateAtOffer, KFailed);
        QVERIFY2(reasonAtOffer.contains(QLatin1String("not a bot")), qPrintable(reasonAtOffer));
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        QCOMPARE(GetSettings()->GetSettingString("Extractor.CookiesFromBrowser"), QStringLiteral("chromium"));
        // Once a run: a second guarded failure asks nothing. Another song: the
        // first one's answer is kept and would serve it without the extractor.
        GetSettings()->SetSettingstring("Extractor.CookiesFromBrowser", QString());
        QVERIFY(m_fixture.ShortSongs().size() >= 2);
        TUrlInfo other = TFrontEndFixture::Link(m_fixture.ShortSongs().at(1), 4);
        other.Id = QStringLiteral("https://www.youtube.com/watch?v=") + m_fixture.ShortSongs().at(1).Id;
        TfrmPrepareDownload otherDialog(&host.Window);
        otherDialog.SetInfo(other);
        TTaskId againTask;
        session.Download(other, otherDialog.Model().Request(), &againTask);
        const int again = session.TaskRow(againTask);
        QVERIFY(again >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(session.Task(again)->DownloadState() == KFailed, kSongTimeout);
        QTest::qWait(200); // the offer would come from the event loop
        QCOMPARE(offers.size(), 1);
        session.Shutdown();
    }

    // The pop-up menu holds the eight commands in order.
    void popupMenu()
    {
        TDownloadSession session({});
        TfrmDownloadList view(session);
        QStringList names;
        for (QAction* action : view.pmDL->actions())
            names.append(action->objectName());
        QCOMPARE(names, (QStringList{"actOpenFile", "actOpenContainingFolder", "actRestart", "actPause",
                                     "actResume", "actRemoveTask", "actMoveUp", "actMoveDown",
                                     "actClearFinishedTask", "actClearAll"}));
        QCOMPARE(view.GetIdxBySavePath("/nowhere.mp3"), -1);
    }

private:
    TFrontEndFixture m_fixture;
};

QTEST_MAIN(TestDownloadListView)
#include "tst_DownloadListView.moc"
