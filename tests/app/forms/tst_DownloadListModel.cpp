// The download list's table model and its texts without a display: length
// and percentage texts, the task-count line in English and translated, which
// list commands can run for a given list and selection, and a real download
// from the site that changes only the cells it concerns.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "KTEngineCore.h"
#include "KTMultiLangData.h"
#include "PrepareDownloadModel.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Most checks here fill a TDownloadSession through AddTasks and read the result straight back,
// either through a TDownloadListModel set on that session or through free functions such as
// CheckListActions and TaskCountStatusText. Two tests go further and let the session fetch a song
// from the simulated site, watching the row while the event loop runs. Every test builds its own
// session, so the tests share nothing but the fixture with its site and folders, which must be up
// before the first test. The constant is in milliseconds and allows three minutes for a whole
// song.
constexpr int kSongTimeout = 180000;

using TStates = QList<int>;

// Tasks in the given states, as a list file or a past run leaves them.
void AddTasks(TDownloadSession& session, const TStates& states)
{
    // The index goes into the address, the file name and the title, so a row can be told by its
    // texts: row 4 is "Song 4", saved as /music/Song 4.mp3.
    for (int i = 0; i < states.size(); ++i) {
        auto item = std::make_unique<TDownloadItem>();
        item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=song%1").arg(i));
        item->SetFileName(QStringLiteral("/tmp/song%1.mp3.mtd").arg(i));
        item->Comment().SetValue(QStringLiteral("Title"), QStringLiteral("Song %1").arg(i));
        item->Comment().SetValue(QStringLiteral("SavePath"), QStringLiteral("/music/Song %1.mp3").arg(i));
        // TStates holds plain ints so that it can travel through a test data column; the cast
        // turns each one back into a state here.
        item->LoadState(EDownloadState(states[i]));
        // The session takes over the item and leaves the pointer empty, so everything set on the
        // item has to come before this. A failed check leaves this helper, not the test that
        // called it.
        QVERIFY(session.AppendTask(std::move(item)));
    }
}

} // namespace

class TestDownloadListModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs none of the test functions when this one fails, so they can rely on a running
    // site and on the fixture's folders.
    void initTestCase() { QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString())); }
    void cleanupTestCase() { m_fixture.Stop(); }

    void lengthText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("minutes and seconds") << 245 << "04:05";
        // Minutes are not carried into hours: 6000 / 60 gives 100, and the field grows to three
        // digits.
        QTest::newRow("a hundred minutes") << 6000 << "100:00";
        QTest::newRow("nothing") << 0 << "00:00";
        // A negative length is held at zero, so no minus sign gets into the cell.
        QTest::newRow("negative reads as nothing") << -5 << "00:00";
    }
    void lengthText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(LengthText(seconds), text);
    }

    void percentText_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("readed");
        QTest::addColumn<QString>("text");
        QTest::newRow("half of 100 MB") << qint64(100000000) << qint64(50000000) << "50%";
        // The sizes need 64 bits, and so does the sum: 4999999999 * 100 / 5000000000 is just under
        // 100 and must read 99%, because a download with a byte to go is not complete.
        QTest::newRow("beyond 4 GB") << qint64(5000000000) << qint64(4999999999) << "99%";
        // 200 / 3 is 66.67, and the fraction is cut off, not rounded up to 67.
        QTest::newRow("rounds down") << qint64(3) << qint64(2) << "66%";
        QTest::newRow("all") << qint64(10) << qint64(10) << "100%";
        // 12 of 10 bytes would be 120%; the text stops at 100%.
        QTest::newRow("more than announced") << qint64(10) << qint64(12) << "100%";
        // With no total there is nothing to divide by, so the text stays empty and does not claim
        // 0%.
        QTest::newRow("unknown total") << qint64(0) << qint64(5) << "";
    }
    void percentText()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, readed);
        QFETCH(QString, text);
        QCOMPARE(ProgressPercentText(total, readed), text);
    }

    // Rows built from tasks: texts, the Long line, the images.
    void rowsShowTheirTasks()
    {
        TDownloadSession session({});
        // The model is set on the session while it is still empty, so the rows checked below
        // reached it through later changes.
        TDownloadListModel model(session);
        AddTasks(session, {KReady, KBeforeConnecting, KDownloading, KFinished, KFailed, KRedirecting});
        // The Long line is text holding seconds: "245" is 4 * 60 + 5 and reads 04:05, while "4
        // min" is not a number and counts as zero.
        for (const auto& [row, length] :
             {std::pair{0, QStringLiteral("245")}, {1, QStringLiteral("4 min")}}) {
            // This is a copy, so changing it does nothing to the task until SetTaskComment hands
            // it back to the session.
            TNameValueList lines = session.Task(row)->Comment();
            lines.SetValue(QStringLiteral("Long"), length);
            session.SetTaskComment(row, lines);
        }
        QCOMPARE(model.rowCount(), 6);
        // A redirecting task has no status text of its own, which is why the last entry is empty.
        const QStringList status{"Ready", "Connecting", "Downloading", "Finished", "Failed", ""};
        // The image follows the state: 1 for ready, 2 for finished, 3 for failed, and 0 shared by
        // connecting, downloading and redirecting.
        const QList<int> images{1, 0, 0, 2, 3, 0};
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(model.index(row, TDownloadListModel::KColStatus).data().toString(), status[row]);
            QCOMPARE(model.index(row, 0).data(TDownloadListModel::KImageRole).toInt(), images[row]);
            QCOMPARE(model.index(row, TDownloadListModel::KColTitle).data().toString(),
                     QStringLiteral("Song %1").arg(row));
            QCOMPARE(model.index(row, TDownloadListModel::KColSaveLocation).data().toString(),
                     QStringLiteral("/music/Song %1.mp3").arg(row));
        }
        QCOMPARE(model.index(0, TDownloadListModel::KColLength).data().toString(), "04:05");
        QCOMPARE(model.index(1, TDownloadListModel::KColLength).data().toString(), "00:00");
        QCOMPARE(model.headerData(TDownloadListModel::KColSaveLocation, Qt::Horizontal).toString(),
                 "Save Location");

        // Why a song failed, in its row's tip: a failed download, and a finished
        // download whose tags could not be written.
        const auto tip = [&model](int row) {
            return model.index(row, TDownloadListModel::KColStatus).data(Qt::ToolTipRole).toString();
        };
        // Without a reason the tip is the bare state; once one is set, it follows the state after
        // a colon.
        QCOMPARE(tip(4), "Failed");
        session.SetTaskFailReason(4, QStringLiteral("HTTP 404 Not Found"));
        QCOMPARE(tip(4), "Failed: HTTP 404 Not Found");
        // The reason shows in the row itself, not only in its tip.
        QCOMPARE(model.index(4, TDownloadListModel::KColStatus).data().toString(),
                 "Failed: HTTP 404 Not Found");
        // On a finished row the reason stands alone in the tip, with no "Failed:" before it, since
        // the download itself succeeded.
        session.SetTaskFailReason(3, QStringLiteral("could not write the tags"));
        QCOMPARE(tip(3), "could not write the tags");
    }

    // A row is where a task is now; the task keeps its identity through the
    // list's changes, and a later task saving to a removed one's file is
    // another task, in a row of its own.
    void rowOfATaskFollowsIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("row");
        QTest::newRow("unchanged") << "" << 1;
        QTest::newRow("moved up") << "moveUp" << 0;
        QTest::newRow("moved down") << "moveDown" << 2;
        QTest::newRow("a row above removed") << "removeAbove" << 0;
        QTest::newRow("a row below removed") << "removeBelow" << 1;
        QTest::newRow("removed, its file name taken again") << "removeItself" << -1;
        QTest::newRow("list cleared") << "clear" << -1;
    }
    void rowOfATaskFollowsIt()
    {
        QFETCH(QString, change);
        QFETCH(int, row);
        TDownloadSession session({});
        TDownloadListModel model(session);
        AddTasks(session, {KFinished, KFinished, KFinished, KFinished});
        const TTaskId task = model.TaskAt(1);
        QVERIFY(task);
        QVERIFY(!model.TaskAt(-1) && !model.TaskAt(4));

        if (change == QLatin1String("moveUp"))
            session.MoveUp(1);
        else if (change == QLatin1String("moveDown"))
            session.MoveDown(1);
        else if (change == QLatin1String("removeAbove"))
            session.RemoveTask(0);
        else if (change == QLatin1String("removeBelow"))
            session.RemoveTask(3);
        else if (change == QLatin1String("removeItself"))
            session.RemoveTask(1);
        else if (change == QLatin1String("clear"))
            session.ClearAll();
        if (change == QLatin1String("removeItself")) {
            auto item = std::make_unique<TDownloadItem>();
            item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=again"));
            item->SetFileName(QStringLiteral("/tmp/again.mp3.mtd"));
            item->Comment().SetValue(QStringLiteral("Title"), QStringLiteral("Song 1"));
            item->Comment().SetValue(QStringLiteral("SavePath"), QStringLiteral("/music/Song 1.mp3"));
            QVERIFY(session.AppendTask(std::move(item)));
            const TTaskId newcomer = model.TaskAt(model.rowCount() - 1);
            QVERIFY(newcomer && !(newcomer == task));
            QCOMPARE(model.RowOf(newcomer), model.rowCount() - 1);
        }

        QCOMPARE(model.RowOf(task), row);
        if (row >= 0) {
            QCOMPARE(model.TaskAt(row), task);
            QCOMPARE(model.index(row, TDownloadListModel::KColTitle).data().toString(), "Song 1");
        }
    }

    void listActions_data()
    {
        QTest::addColumn<TStates>("states");
        QTest::addColumn<int>("selected");
        // open file, folder, restart, remove, up, down, clear completed, remove all
        QTest::addColumn<QList<bool>>("enabled");
        using B = QList<bool>;
        // A selected index of -1 stands for no selection.
        QTest::newRow("empty list") << TStates{} << -1 << B{0, 0, 0, 0, 0, 0, 0, 0};
        // A single row is first and last at once, so it can move neither up nor down. Its file can
        // be opened because it is finished.
        QTest::newRow("one row: no moving") << TStates{KFinished} << 0 << B{1, 1, 0, 1, 0, 0, 1, 1};
        // The selected row is only ready: its folder can be opened but not its file. Clear
        // completed is on because of the finished row 2, whatever is selected.
        QTest::newRow("first of three")
            << TStates{KReady, KFailed, KFinished} << 0 << B{0, 1, 0, 1, 0, 1, 1, 1};
        // Restart is offered for the failed row, and a row in the middle can move both ways.
        QTest::newRow("failed in the middle")
            << TStates{KReady, KFailed, KFinished} << 1 << B{0, 1, 1, 1, 1, 1, 1, 1};
        QTest::newRow("finished last")
            << TStates{KReady, KFailed, KFinished} << 2 << B{1, 1, 0, 1, 1, 0, 1, 1};
        // The commands that act on a row are all off without a selection; the two that act on the
        // whole list remain.
        QTest::newRow("no selection") << TStates{KReady, KFinished} << -1 << B{0, 0, 0, 0, 0, 0, 1, 1};
        // Failed tasks are unfinished: nothing to clear.
        QTest::newRow("only failed and waiting")
            << TStates{KFailed, KReady} << -1 << B{0, 0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("downloading") << TStates{KDownloading, KReady} << 0 << B{0, 1, 0, 1, 0, 1, 0, 1};
    }
    void listActions()
    {
        QFETCH(TStates, states);
        QFETCH(int, selected);
        QFETCH(QList<bool>, enabled);
        TDownloadSession session({});
        AddTasks(session, states);
        const TListActionState s = CheckListActions(session, selected);
        // The order must match the column comment in the data function, because the flags are
        // compared by position.
        const QList<bool> got{s.OpenFile, s.OpenContainingFolder, s.Restart, s.RemoveTask, s.MoveUp,
                              s.MoveDown, s.ClearFinishedTask,    s.ClearAll};
        QCOMPARE(got, enabled);
    }

    // Several rows selected: what acts on each row is there when it is for one
    // of them; opening and moving need a single row.
    void listActionsForSeveralRows_data()
    {
        QTest::addColumn<TStates>("states");
        QTest::addColumn<QList<int>>("selected");
        // open file, folder, restart, remove, up, down, pause, resume
        QTest::addColumn<QList<bool>>("enabled");
        using B = QList<bool>;
        // Each row brings its own command: row 1 is paused and gives Resume, row 2 is downloading
        // and gives Pause.
        QTest::newRow("paused and downloading")
            << TStates{KFinished, KPaused, KDownloading} << QList<int>{1, 2} << B{0, 0, 0, 1, 0, 0, 1, 1};
        // The failed row 0 is enough to allow Restart, although the finished row 1 beside it could
        // not be restarted alone.
        QTest::newRow("failed and finished")
            << TStates{KFailed, KFinished, KReady} << QList<int>{0, 1} << B{0, 0, 1, 1, 0, 0, 0, 0};
        // A list with one index gives what the single index gives: opening is allowed, and row 0
        // of two can move down.
        QTest::newRow("one of them, as one row")
            << TStates{KFinished, KReady} << QList<int>{0} << B{1, 1, 0, 1, 0, 1, 0, 0};
    }
    void listActionsForSeveralRows()
    {
        QFETCH(TStates, states);
        QFETCH(QList<int>, selected);
        QFETCH(QList<bool>, enabled);
        TDownloadSession session({});
        AddTasks(session, states);
        const TListActionState s = CheckListActions(session, selected);
        // The last two flags are Pause and Resume here, where the single-row test has the two
        // commands for the whole list.
        const QList<bool> got{
            s.OpenFile, s.OpenContainingFolder, s.Restart, s.RemoveTask, s.MoveUp, s.MoveDown, s.Pause,
            s.Resume};
        QCOMPARE(got, enabled);
    }

    void taskCountText_data()
    {
        QTest::addColumn<TStates>("states");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // Waiting, finished and failed tasks do not count as running, so three tasks still read as
        // none.
        QTest::newRow("none running") << TStates{KReady, KFinished, KFailed} << "No task."
                                      << "Keine Aufgabe.";
        QTest::newRow("one downloading") << TStates{KDownloading, KReady} << "1 task is running."
                                         << "1 Aufgabe läuft.";
        // Connecting counts as running and finished does not: two of the three.
        QTest::newRow("connecting and downloading")
            << TStates{KBeforeConnecting, KDownloading, KFinished} << "2 tasks are running."
            << "2 Aufgaben laufen.";
        // Passing states count as running.
        QTest::newRow("three at work")
            << TStates{KRedirecting, KDownloading, KAbort} << "3 tasks are running."
            << "3 Aufgaben laufen.";
    }
    void taskCountText()
    {
        QFETCH(TStates, states);
        QFETCH(QString, english);
        QFETCH(QString, german);
        TDownloadSession session({});
        AddTasks(session, states);
        // This has to come before the language data is set below, as it checks the built-in
        // English texts.
        QCOMPARE(TaskCountStatusText(session), english);

        TKTEngineCore engine;
        TKTMultiLangData data;
        // The path comes from the environment, so TW_SOURCE_DIR must name the source tree. The
        // file is read as UTF-8, which the umlaut in the expected text depends on.
        data.SetCurrentData(QString::fromUtf8(HermeticEnv::ReadFile(
            qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/data/lang/Deutsch.lan"))));
        engine.SetLanguageData(&data);
        QCOMPARE(TaskCountStatusText(session), german);
        // A translation that leaves out the count still shows it.
        if (english.contains("tasks")) {
            // The engine was given a pointer to this data, so replacing the contents is enough for
            // the next text to change. The count is then put in front: left(2) of "2 Aufgaben
            // laufen." is the "2 " expected before the bare words.
            data.SetCurrentData(QStringLiteral("[AppRes]\nInfo.MultiTask=Aufgaben laufen.\n"));
            QCOMPARE(TaskCountStatusText(session), german.left(2) + "Aufgaben laufen.");
        }
    }

    // A finished row's tool tip tells the MP3's size; a missing file says so.
    void finishedToolTip()
    {
        TDownloadSession session({});
        TDownloadListModel model(session);
        AddTasks(session, {KFinished});
        // The test writes this file itself, so the path lies in the fixture's folder and not in
        // the /music path that AddTasks sets.
        const QString mp3 = m_fixture.MusicDir() + QStringLiteral("/tip.mp3");
        TNameValueList lines = session.Task(0)->Comment();
        lines.SetValue(QStringLiteral("SavePath"), mp3);
        session.SetTaskComment(0, lines);
        const QModelIndex status = model.index(0, TDownloadListModel::KColStatus);
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), "The MP3 file is missing");
        // 3 * 1024 * 1024 / 2 is 1572864 bytes, 1.5 MB of 1024 * 1024 each. The same index gives
        // the new tip with no change to the task, so the file is looked at when the tip is asked
        // for.
        HermeticEnv::WriteFile(mp3, QByteArray(3 * 1024 * 1024 / 2, 'x'));
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), "MP3, 1.5 MB");
    }

    // One song from the site: the row goes from Ready to Finished, the list
    // is never rebuilt while it runs, and progress touches the Status cell only.
    void downloadChangesOnlyItsCells()
    {
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        session.SetMaxTasks(2);
        TDownloadListModel model(session);
        AddTasks(session, TStates(998, KFinished));
        QCOMPARE(model.rowCount(), 998);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QList<QPair<QModelIndex, QModelIndex>> progressCells;
        QStringList statusSeen;
        connect(&session, &TDownloadSession::TasksProgressed, &model, [&](const QList<int>& rows) {
            for (const int row : rows)
                statusSeen.append(model.StatusText(row));
        });
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);

        const QList<TSiteSim::TSong> songs = m_fixture.ShortSongs();
        TPrepareDownloadModel dialog;
        dialog.Load();
        dialog.SetSaveTo(m_fixture.MusicDir());
        dialog.SetInfo(TFrontEndFixture::Link(songs[0], 3));
        dialog.SetBitrateIndex(0);
        TTaskId task;
        session.Download(TFrontEndFixture::Link(songs[0], 3), dialog.Request(), &task);
        const int index = session.TaskRow(task);
        QCOMPARE(index, 998);
        QCOMPARE(resets.size(), 1); // the new row
        QCOMPARE(model.rowCount(), 999);
        resets.clear();
        changes.clear();
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kSongTimeout);
        QCOMPARE(model.index(998, TDownloadListModel::KColStatus).data().toString(), "Finished");
        QCOMPARE(model.index(998, 0).data(TDownloadListModel::KImageRole).toInt(), 2);
        QCOMPARE(resets.size(), 0);
        QVERIFY(!changes.isEmpty());
        for (const QList<QVariant>& change : std::as_const(changes)) {
            const auto from = change[0].value<QModelIndex>();
            const auto to = change[1].value<QModelIndex>();
            QCOMPARE(from.row(), 998);
            QCOMPARE(to.row(), 998);
        }
        // Every progress report showed a percentage or a state, never another row's text.
        for (const QString& text : std::as_const(statusSeen))
            QVERIFY2(text.contains(QRegularExpression("^[0-9]+%")) || text == "Finished" ||
                         text == "Downloading",
                     qPrintable(text));
        QVERIFY(model.index(998, TDownloadListModel::KColStatus)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith("MP3, "));
    }

    // A song that arrives slowly: its Status tool tip tells the bytes, the speed and the time left.
    void speedAndTimeLeft()
    {
        TDownloadSession session({});
        TDownloadListModel model(session);
        const TSiteSim::TSong song = m_fixture.ShortSongs().last();
        auto item = std::make_unique<TDownloadItem>();
        // The query asks the site to drip the song out, so the download lasts long enough for a
        // speed and a remaining time to be seen.
        item->SetURL(m_fixture.Site().Url("/media/" + song.Id + "?fault=drip&piece=1024&delay=50"));
        item->SetFileName(m_fixture.Env().Root() + "/slow.mtd");
        item->Comment().SetValue("SavePath", m_fixture.MusicDir() + "/slow.mp3");
        QVERIFY(session.AppendTask(std::move(item)));
        session.Resume();
        const QModelIndex status = model.index(0, TDownloadListModel::KColStatus);
        // A text that fits is "300.0 KB of 1.2 MB, 20.0 KB/s, 0:45 left". The pattern leaves the
        // numbers open because they depend on the machine.
        static const QRegularExpression tip(QStringLiteral("^[0-9.]+ (bytes|KB|MB) of [0-9.]+ (bytes|KB|MB), "
                                                           "[0-9.]+ (bytes|KB|MB)/s, [0-9]+:[0-9]{2} left$"));
        // Speed and time left need some data to have arrived, so the tip is asked for again until
        // it fits or 30 seconds are over.
        QTRY_VERIFY_WITH_TIMEOUT(tip.match(status.data(Qt::ToolTipRole).toString()).hasMatch(), 30000);
        QVERIFY(model.Speed(0) > 0);
        // The cell itself shows them, beside the bar's percentage.
        static const QRegularExpression cell(
            QStringLiteral("^[0-9]+% \u00b7 [0-9.]+ (bytes|KB|MB)/s \u00b7 [0-9]+:[0-9]{2} left$"));
        QTRY_VERIFY2_WITH_TIMEOUT(cell.match(status.data().toString()).hasMatch(),
                                  qPrintable(status.data().toString()), 30000);
        const int percent = status.data(TDownloadListModel::KProgressRole).toInt();
        QVERIFY2(percent >= 0 && percent <= 100, qPrintable(QString::number(percent)));
        // The progress role answers -1 outside the Status column, which keeps "no bar here" apart
        // from a bar at 0%.
        QCOMPARE(
            model.index(0, TDownloadListModel::KColTitle).data(TDownloadListModel::KProgressRole).toInt(),
            -1);
        // The song may still be arriving, so it is stopped before the session goes out of scope.
        session.StopAll();
    }

private:
    // One music folder serves all tests, so each needs a file name of its own: finishedToolTip
    // relies on tip.mp3 not being there yet.
    TFrontEndFixture m_fixture;
};

// This main creates an application object without a GUI: no display is needed, yet there is an
// event loop for the waiting checks.
QTEST_GUILESS_MAIN(TestDownloadListModel)
#include "tst_DownloadListModel.moc"
