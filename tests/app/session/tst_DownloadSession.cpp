// The download session against a real site: two songs through resolver,
// download, conversion and tags, followed by several listeners at once, with
// progress of all rows coalesced, and the task list saved and loaded again.
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"
#include "TagLibReader.h"
#include "TempFolder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

// One view's record of what the session told it.
struct TListener
{
    QList<QPair<int, int>> States;
    QList<QList<int>> ProgressBatches;
    QStringList Tagged;

    void Follow(TDownloadSession& session, QObject* context)
    {
        QObject::connect(&session, &TDownloadSession::TaskStateChanged, context,
                         [this](int index, int state) {
                             States.append({index, state});
                         });
        QObject::connect(&session, &TDownloadSession::TasksProgressed, context,
                         [this](const QList<int>& rows) { ProgressBatches.append(rows); });
        QObject::connect(&session, &TDownloadSession::SongTagged, context,
                         [this](const QString& path) { Tagged.append(path); });
    }
};

} // namespace

class TestDownloadSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_site.WriteProgramConstants(m_env.ProgramDir()));
        InitSettings(QString(), m_env.ProgramDir());
        m_music = m_env.Root() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(m_music));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds <= 240 && m_songs.size() < 2)
                m_songs.append(song);
        }
        QCOMPARE(m_songs.size(), 2);
    }

    void twoSongsManyListenersAndTheListFile()
    {
        QObject context;
        TListener list, status;
        QStringList messages;
        TDownloadSession session([&messages](const QString& key) { messages.append(key); });
        list.Follow(session, &context);
        status.Follow(session, &context);
        int listChanges = 0;
        connect(&session, &TDownloadSession::ListChanged, &context, [&listChanges] { ++listChanges; });
        QVERIFY(session.LoadSearchInfo());
        session.SetMaxTasks(2);
        // The media file as the download left it; it goes once the song is tagged.
        QHash<int, qint64> mediaAtFinish;
        connect(&session, &TDownloadSession::TaskStateChanged, &context, [&](int index, int state) {
            if (state == KFinished)
                mediaAtFinish[index] = QFileInfo(session.Task(index)->FileName()).size();
        });

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < m_songs.size(); ++i) {
            TUrlInfo info;
            info.Action = UA_DOWNLOAD;
            info.Id = m_songs[i].Id;
            info.Title = PercentEncode(m_songs[i].Title);
            info.Long = 20; // seconds: keeps the conversion short
            info.PId = i;
            TPrepareDownloadModel dialog;
            dialog.SetSaveTo(m_music);
            dialog.SetBitrateIndex(1);
            dialog.SetInfo(info);
            dialog.SetArtist(QStringLiteral("Artist %1").arg(i));
            TTaskId task;
            const TUrlInfo handed = session.Download(info, dialog.Request(), &task);
            const int index = session.TaskRow(task);
            QCOMPARE(index, i);
            QVERIFY(handed.SavePath.startsWith(m_music + QLatin1Char('/')));
            QCOMPARE(session.Task(i)->Comment().Value(QStringLiteral("SavePath")), handed.SavePath);
        }
        QCOMPARE(listChanges, 2);
        QVERIFY(messages.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(list.Tagged.size() == 2, kSongTimeout);
        const qint64 elapsedMs = clock.elapsed();

        // Every listener heard the same story.
        QCOMPARE(status.States, list.States);
        QCOMPARE(status.Tagged, list.Tagged);
        QCOMPARE(status.ProgressBatches, list.ProgressBatches);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(list.States.contains(qMakePair(i, int(KDownloading))));
            QVERIFY(list.States.contains(qMakePair(i, int(KFinished))));
            QCOMPARE(session.Task(i)->DownloadState(), KFinished);
            const TTaskProgress bytes = session.Progress(i);
            QVERIFY(bytes.Readed > 0);
            QCOMPARE(bytes.Readed, mediaAtFinish.value(i));
            // Tagged: the downloaded media is not kept until exit.
            QVERIFY(!QFileInfo::exists(session.Task(i)->FileName()));
        }
        // Coalesced: one batch per interval of at least 100 ms, besides the one a
        // state change sends ahead of itself; rows sorted and unique.
        QVERIFY(!list.ProgressBatches.isEmpty());
        QVERIFY2(list.ProgressBatches.size() <= elapsedMs / 100 + 2 + list.States.size(),
                 qPrintable(
                     QStringLiteral("%1 batches in %2 ms").arg(list.ProgressBatches.size()).arg(elapsedMs)));
        for (const QList<int>& batch : std::as_const(list.ProgressBatches)) {
            QVERIFY(std::is_sorted(batch.cbegin(), batch.cend()));
            QVERIFY(std::adjacent_find(batch.cbegin(), batch.cend()) == batch.cend());
            QVERIFY(batch.first() >= 0 && batch.last() < 2);
        }
        for (const QString& path : std::as_const(list.Tagged)) {
            const TTagLibView tags = ReadWithTagLib(path);
            QVERIFY2(tags.V2Artist.startsWith(QStringLiteral("Artist ")), qPrintable(path));
        }

        session.Shutdown();
        session.Shutdown(); // a second exit path finds nothing left to do
        QVERIFY(QFileInfo::exists(session.TaskListFileName()));

        // The next run finds both tasks as they ended; one whose MP3 has gone
        // since (or was never made, as after a kill while converting) is failed.
        const QString gone = session.Task(1)->Comment().Value(QStringLiteral("SavePath"));
        QVERIFY(QFile::remove(gone));
        TDownloadSession next({});
        QVERIFY(next.LoadTaskList());
        QCOMPARE(next.TaskCount(), 2);
        QStringList loaded;
        for (int i = 0; i < 2; ++i) {
            const QString savePath = next.Task(i)->Comment().Value(QStringLiteral("SavePath"));
            QCOMPARE(next.Task(i)->DownloadState(), savePath == gone ? KFailed : KFinished);
            QCOMPARE(next.Task(i)->FailReason().isEmpty(), savePath != gone);
            loaded.append(savePath);
        }
        QStringList tagged = list.Tagged;
        loaded.sort();
        tagged.sort();
        QCOMPARE(loaded, tagged);
        // So the start asks about it, as about any song not yet saved.
        QCOMPARE(next.UnfinishedTasksCount(), 1);
    }

    // The start's load: a planted entry is dropped and the rest loads; what a
    // killed run left in the temporary folder goes, a user's file stays.
    void startLoadDropsUnsafeEntriesAndLeftovers()
    {
        const QString temp = GetSettings()->GetSettingString(QStringLiteral("TemporaryDir"));
        const QString folder = IncludeBackslash(
            temp.isEmpty() ? JoinPath(GetSettings()->UserDataPath(), QStringLiteral("Downloading")) : temp);
        const QString victim = m_env.Root() + QStringLiteral("/victim");
        HermeticEnv::WriteFile(victim, "precious");
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        ended.waitForFinished();
        const QString leftover = folder + QStringLiteral("Old.mp3.tw%1-00c0ffee.mtd").arg(ended.processId());
        const QString users = folder + QStringLiteral("holiday.mtd");
        HermeticEnv::WriteFile(leftover, "partial");
        HermeticEnv::WriteFile(users, "mine");
        for (const QString& path : {leftover, users}) {
            // From an earlier run: last written an hour ago.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        }
        TDownloadSession session({});
        const bool hadList = QFileInfo::exists(session.TaskListFileName());
        const QByteArray earlierList = HermeticEnv::ReadFile(session.TaskListFileName());
        const auto entry = [](int i, const QString& file, const QString& savePath) {
            return QStringLiteral(
                       "[%1]\nURL=http://127.0.0.1:1/t?v=%1\nFileName=%2\nComment=\"SavePath=%3\"\n")
                .arg(i)
                .arg(file, savePath)
                .toUtf8();
        };
        HermeticEnv::WriteFile(session.TaskListFileName(),
                               "[Global]\nItemCount=2\n" + entry(0, victim, m_music + "/a.mp3") +
                                   entry(1, folder + "b.mtd", m_music + "/b.mp3"));
        // The search runs on a thread of its own and reports when done.
        QSignalSpy removed(&session, &TDownloadSession::LeftoversRemoved);
        QVERIFY(session.LoadTaskList());
        QCOMPARE(session.TaskCount(), 1);
        QCOMPARE(session.Task(0)->FileName(), folder + QStringLiteral("b.mtd"));
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 30000);
        QCOMPARE(removed.first().first().toInt(), 1);
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(HermeticEnv::ReadFile(users), QByteArray("mine"));
        QCOMPARE(HermeticEnv::ReadFile(victim), QByteArray("precious"));
        session.ClearAll();
        QFile::remove(users);
        QFile::remove(session.TaskListFileName());
        if (hadList)
            HermeticEnv::WriteFile(session.TaskListFileName(), earlierList);
    }

    // A task's id names it wherever its row goes, and is gone with it; a
    // task made later never gets an earlier task's id.
    void taskIdFollowsItsTask_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("rows"); // of the first, second and third task afterwards
        QTest::newRow("none") << "" << QList<int>{0, 1, 2};
        QTest::newRow("last moved up") << "up 2" << QList<int>{0, 2, 1};
        QTest::newRow("first moved down") << "down 0" << QList<int>{1, 0, 2};
        QTest::newRow("first moved up stays") << "up 0" << QList<int>{0, 1, 2};
        QTest::newRow("first removed") << "remove 0" << QList<int>{-1, 0, 1};
        QTest::newRow("middle removed") << "remove 1" << QList<int>{0, -1, 1};
        QTest::newRow("all cleared") << "clear" << QList<int>{-1, -1, -1};
    }
    void taskIdFollowsItsTask()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, rows);
        TDownloadSession session({});
        const QString folder = GetTempFolder();
        QList<TTaskId> ids;
        for (const char* name : {"a", "b", "c"}) {
            QVERIFY(session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/") + QLatin1String(name),
                                            folder + QLatin1String(name) + QLatin1String(".mtd"), {}));
            ids.append(session.TaskId(session.TaskCount() - 1));
        }
        QVERIFY(!ids.contains(TTaskId()));
        QCOMPARE(QSet<TTaskId>(ids.cbegin(), ids.cend()).size(), 3);

        const QStringList words = command.split(QLatin1Char(' '));
        const int row = words.size() > 1 ? words[1].toInt() : -1;
        if (words[0] == QLatin1String("up"))
            session.MoveUp(row);
        else if (words[0] == QLatin1String("down"))
            session.MoveDown(row);
        else if (words[0] == QLatin1String("remove"))
            session.RemoveTask(row);
        else if (words[0] == QLatin1String("clear"))
            session.ClearAll();
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(session.TaskRow(ids[i]), rows[i]);
            if (rows[i] >= 0)
                QVERIFY(session.TaskId(rows[i]) == ids[i]);
        }

        QVERIFY(session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/d"),
                                        folder + QLatin1String("d.mtd"), {}));
        const TTaskId later = session.TaskId(session.TaskCount() - 1);
        QVERIFY(later && !ids.contains(later));
        QCOMPARE(session.TaskRow(TTaskId()), -1);
        QVERIFY(!session.TaskId(session.TaskCount()));
        session.ClearAll();
    }

    // The session tells its hand-off which tasks are under way: a download
    // ending while another task still resolves, downloads or waits for a slot
    // converts on one core, leaving the other for that task's conversion.
    void loneConversionOnlyWithNoTaskUnderWay_data()
    {
        QTest::addColumn<int>("other"); // the other task's state
        QTest::addColumn<int>("cores");
        QTest::newRow("other not queued") << int(KNone) << 2;
        QTest::newRow("other waiting for a slot") << int(KReady) << 1;
        QTest::newRow("other resolving") << int(KRedirecting) << 1;
        QTest::newRow("other connecting") << int(KBeforeConnecting) << 1;
        QTest::newRow("other downloading") << int(KDownloading) << 1;
        QTest::newRow("other finished") << int(KFinished) << 2;
        QTest::newRow("other stopped") << int(KAbort) << 2;
        QTest::newRow("other failed") << int(KFailed) << 2;
    }
    void loneConversionOnlyWithNoTaskUnderWay()
    {
        QFETCH(int, other);
        QFETCH(int, cores);
        const QString folder = GetTempFolder();
        TDownloadSession session({});
        session.SetMaxConversions(2);
        for (int i = 0; i < 2; ++i) {
            auto item = std::make_unique<TDownloadItem>();
            item->SetURL(QStringLiteral("http://127.0.0.1:1/t?v=%1").arg(i));
            item->SetFileName(folder + QStringLiteral("load%1.mtd").arg(i));
            item->Comment().SetValue(QStringLiteral("SavePath"),
                                     m_music + QStringLiteral("/load%1.mp3").arg(i));
            // The finishing task still says downloading when its download's end is told.
            item->LoadState(i == 0 ? KDownloading : EDownloadState(other));
            QVERIFY(session.AppendTask(std::move(item)));
        }
        QCOMPARE(session.TaskCount(), 2);
        const QString media = folder + QStringLiteral("load0.mtd");
        HermeticEnv::WriteFile(media, "not a media file");
        QSignalSpy failed(&session, &TDownloadSession::ConversionFailed);
        session.TaskDownloaded(0, media, QString(), 16);
        QCOMPARE(session.RunningConversions(), cores);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kSongTimeout);
        QCOMPARE(session.RunningConversions(), 0);
        session.ClearAll();
        QFile::remove(media);
    }

    void listCommandsKeepRowsAndSignals()
    {
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        // Three tasks that never start: the limit is applied after they are added.
        session.SetMaxTasks(1);
        session.StopAll();
        QSignalSpy changes(&session, &TDownloadSession::ListChanged);
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            TUrlInfo info;
            info.Id = QStringLiteral("missing%1").arg(i);
            info.Title = QStringLiteral("Song%1").arg(i);
            TPrepareDownloadModel dialog;
            dialog.SetSaveTo(m_music);
            dialog.SetBitrateIndex(0);
            dialog.SetInfo(info);
            session.Download(info, dialog.Request());
            ids.append(info.Id);
        }
        const auto idAt = [&session](int i) {
            return session.Task(i)->Comment().Value(QStringLiteral("Id"));
        };
        session.MoveDown(0);
        QCOMPARE(idAt(0), ids[1]);
        QCOMPARE(idAt(1), ids[0]);
        session.MoveUp(0);   // the first row cannot move up: nothing changes, no signal
        session.MoveDown(2); // nor can the last move down
        session.MoveUp(2);
        QCOMPARE(idAt(1), ids[2]);
        session.RemoveTask(7); // out of range: ignored
        // A removed task's partial file goes with it, not at exit; the others' stay.
        QStringList media;
        for (int i = 0; i < 3; ++i) {
            media.append(session.Task(i)->FileName());
            QVERIFY2(QFileInfo(media.last()).isFile(), qPrintable(media.last()));
        }
        session.RemoveTask(0);
        QCOMPARE(session.TaskCount(), 2);
        QCOMPARE(changes.count(), 3 + 2 + 1);
        QVERIFY(!QFileInfo::exists(media[0]));
        QVERIFY(QFileInfo(media[1]).isFile() && QFileInfo(media[2]).isFile());
        session.StopAll();
        session.ClearAll();
        QCOMPARE(session.TaskCount(), 0);
        QCOMPARE(changes.count(), 3 + 2 + 1 + 1);
        QVERIFY(!QFileInfo::exists(media[1]) && !QFileInfo::exists(media[2]));
    }

private:
    HermeticEnv m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;
    QString m_music;
};

QTEST_GUILESS_MAIN(TestDownloadSession)
#include "tst_DownloadSession.moc"
