// Pausing and resuming downloads against a real site: a paused task keeps
// its bytes and continues with a range request; an expired stream address
// is resolved again; a server that ignores ranges makes it start from zero;
// a later run continues the task list's partial downloads, unless the
// option is off. The songs must come out the same as uninterrupted ones.
#include "AppSettingKeys.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"

#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

// The MPEG audio of an MP3: without the ID3v2 tag at the start and the ID3v1 tag at the end.
QByteArray AudioOf(const QByteArray& mp3)
{
    QByteArray audio = mp3;
    if (audio.startsWith("ID3") && audio.size() >= 10) {
        const qint64 size = (qint64(audio[6] & 0x7f) << 21) | (qint64(audio[7] & 0x7f) << 14) |
                            (qint64(audio[8] & 0x7f) << 7) | qint64(audio[9] & 0x7f);
        audio = audio.mid(10 + size);
    }
    if (audio.size() >= 128 && audio.mid(audio.size() - 128, 3) == "TAG")
        audio.chop(128);
    return audio;
}

} // namespace

class TestPauseResume : public QObject
{
    Q_OBJECT

private:
    QString Admin(const QString& pathAndQuery) { return m_site.Get(pathAndQuery); }
    qint64 Stat(const QString& name) { return m_site.Stat(name); }

    // Appends the song to the session, into folder; its task index.
    int AddSong(TDownloadSession& session, const QString& folder, const TSiteSim::TSong* other = nullptr)
    {
        const TSiteSim::TSong& song = other ? *other : m_song;
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = song.Id;
        info.Title = PercentEncode(song.Title);
        info.Long = 15; // seconds converted: keeps the conversion short
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(folder);
        dialog.SetBitrateIndex(0);
        dialog.SetInfo(info);
        dialog.SetArtist(QStringLiteral("Someone"));
        TTaskId task;
        session.Download(info, dialog.Request(), &task);
        const int index = session.TaskRow(task);
        return index;
    }

    // Waits until the task's worker has reported at least half of the stream.
    static void WaitForHalf(TDownloadSession& session, int index)
    {
        QTRY_VERIFY_WITH_TIMEOUT(session.Progress(index).Total > 0 &&
                                     session.Progress(index).Readed * 2 >= session.Progress(index).Total,
                                 kSongTimeout);
    }

    // Keeps each task's media file as its download left it: the file goes
    // once the song is tagged.
    void RecordMedia(TDownloadSession& session)
    {
        connect(&session, &TDownloadSession::TaskStateChanged, &session,
                [this, &session](int index, int state) {
                    if (state == KFinished)
                        m_finishedMedia[session.Task(index)->FileName()] =
                            HermeticEnv::ReadFile(session.Task(index)->FileName());
                });
    }

    // The song's media file and MP3 audio equal the uninterrupted download's.
    void CheckSameAsReference(const TDownloadSession& session, int index, const QString& mp3)
    {
        QCOMPARE(session.Task(index)->DownloadState(), KFinished);
        QVERIFY(!QFileInfo::exists(session.Task(index)->FileName())); // tagged: not kept until exit
        const QByteArray media = m_finishedMedia.value(session.Task(index)->FileName());
        QCOMPARE(media.size(), m_media.size());
        QVERIFY(media == m_media);
        QVERIFY(AudioOf(HermeticEnv::ReadFile(mp3)) == m_audio);
    }

    QString NewFolder(const QString& name)
    {
        const QString folder = m_env.Root() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_site.WriteProgramConstants(m_env.ProgramDir()));
        InitSettings(QString(), m_env.ProgramDir());
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds >= 120) {
                m_song = song;
                break;
            }
        }
        QVERIFY(!m_song.Id.isEmpty());
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Id != m_song.Id) {
                m_other = song;
                break;
            }
        }

        // The uninterrupted download everything else is compared with.
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        RecordMedia(session);
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = AddSong(session, NewFolder(QStringLiteral("reference")));
        QCOMPARE(index, 0);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1, kSongTimeout);
        m_media = m_finishedMedia.value(session.Task(0)->FileName());
        m_audio = AudioOf(HermeticEnv::ReadFile(tagged.first().first().toString()));
        QVERIFY(m_media.size() > 100000);
        QVERIFY(m_audio.size() > 10000);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    void init()
    {
        QVERIFY(Admin(QStringLiteral("/admin/media?reset=1")).contains(QStringLiteral("expire=none")));
    }

    void pauseAtHalfAndResume_data()
    {
        QTest::addColumn<QString>("mode"); // the site's switches besides the throttle
        QTest::addColumn<bool>("ranged");  // the rest came as a range answer
        QTest::addColumn<bool>("expired"); // the first address was refused
        QTest::addColumn<double>("maxFactor");
        QTest::newRow("ranges") << QString() << true << false << 1.1;
        QTest::newRow("address expires (410)") << QStringLiteral("expire=use") << true << true << 1.1;
        QTest::newRow("address expires (403)")
            << QStringLiteral("expire=use&status=403") << true << true << 1.1;
        QTest::newRow("no range support") << QStringLiteral("norange=1") << false << false << 2.05;
    }

    void pauseAtHalfAndResume()
    {
        QFETCH(QString, mode);
        QFETCH(bool, ranged);
        QFETCH(bool, expired);
        QFETCH(double, maxFactor);
        // About two seconds for the whole song.
        Admin(QStringLiteral("/admin/media?rate=%1&%2").arg(m_media.size() / 2).arg(mode));
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        session.SetMaxTasks(1);
        RecordMedia(session);
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = AddSong(session, NewFolder(QStringLiteral("paused-") + QTest::currentDataTag()));
        QVERIFY(index >= 0);
        WaitForHalf(session, index);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(session.PauseTask(index));
        QCOMPARE(session.Task(index)->DownloadState(), KPaused);
        QVERIFY(!session.IsDownloading());
        QVERIFY(!session.PauseTask(index)); // paused already
        const qint64 kept = QFileInfo(session.Task(index)->FileName()).size();
        QVERIFY2(kept > 0 && kept < m_media.size(), qPrintable(QString::number(kept)));
        // Nothing restarts it by itself.
        session.Resume();
        QCOMPARE(session.Task(index)->DownloadState(), KPaused);

        Admin(QStringLiteral("/admin/media?rate=0"));
        QVERIFY(session.ResumeTask(index));
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1, kSongTimeout);
        CheckSameAsReference(session, index, tagged.first().first().toString());

        const qint64 sent = Stat(QStringLiteral("bytes"));
        QVERIFY2(sent < qint64(double(m_media.size()) * maxFactor),
                 qPrintable(QStringLiteral("%1 bytes sent for %2, kept %3; %4")
                                .arg(sent)
                                .arg(m_media.size())
                                .arg(kept)
                                .arg(Admin(QStringLiteral("/admin/stats")))));
        QCOMPARE(Stat(QStringLiteral("ranges")) > 0, ranged);
        QCOMPARE(Stat(QStringLiteral("expired")) > 0, expired);
        if (!ranged) // the whole stream once more
            QVERIFY(sent >= m_media.size() + kept);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // Pausing frees the slot for the next waiting task, and PauseAll holds everything.
    void pauseFreesTheSlot()
    {
        Admin(QStringLiteral("/admin/media?rate=%1").arg(m_media.size() / 20));
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        session.SetMaxTasks(1);
        const int first = AddSong(session, NewFolder(QStringLiteral("slot-a")));
        const int second = AddSong(session, NewFolder(QStringLiteral("slot-b")), &m_other);
        QVERIFY(first >= 0 && second >= 0);
        QCOMPARE(session.Task(second)->DownloadState(), KReady);
        QVERIFY(session.PauseTask(first));
        QVERIFY(session.Task(second)->DownloadState() != KReady);
        session.PauseAll();
        QCOMPARE(session.Task(first)->DownloadState(), KPaused);
        QCOMPARE(session.Task(second)->DownloadState(), KPaused);
        session.ResumeAll();
        // One slot: the first row runs again, the second waits for it.
        QVERIFY(session.Task(first)->DownloadState() != KPaused);
        QCOMPARE(session.Task(second)->DownloadState(), KReady);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // An exit in the middle of a download; the next run loads the task list
    // and continues (option on) or starts over (option off).
    void nextRunContinues_data()
    {
        QTest::addColumn<bool>("resumeOption");
        QTest::newRow("option on") << true;
        QTest::newRow("option off") << false;
    }

    void nextRunContinues()
    {
        QFETCH(bool, resumeOption);
        GetSettings()->SetSetting(AppKey::ResumeDownloads, resumeOption);
        Admin(QStringLiteral("/admin/media?rate=%1").arg(m_media.size() / 2));
        QString media;
        {
            TDownloadSession session({});
            QVERIFY(session.LoadSearchInfo());
            const int index =
                AddSong(session, NewFolder(QStringLiteral("restart-") + QTest::currentDataTag()));
            QVERIFY(index >= 0);
            WaitForHalf(session, index);
            if (QTest::currentTestFailed())
                return;
            media = session.Task(index)->FileName();
            session.Shutdown();
        }
        QCOMPARE(QFileInfo::exists(media), resumeOption);
        Admin(QStringLiteral("/admin/media?reset=1"));

        TDownloadSession next({});
        QVERIFY(next.LoadSearchInfo());
        RecordMedia(next);
        QSignalSpy tagged(&next, &TDownloadSession::SongTagged);
        QVERIFY(next.LoadTaskList());
        QCOMPARE(next.TaskCount(), 1);
        QCOMPARE(next.Task(0)->FileName(), media);
        QCOMPARE(next.Task(0)->ContinuePartial(), resumeOption);
        next.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1, kSongTimeout);
        CheckSameAsReference(next, 0, tagged.first().first().toString());
        QCOMPARE(Stat(QStringLiteral("ranges")) > 0, resumeOption);
        const qint64 sent = Stat(QStringLiteral("bytes"));
        if (resumeOption)
            QVERIFY2(sent < m_media.size(), qPrintable(QString::number(sent)));
        else
            QCOMPARE(sent, qint64(m_media.size()));
        next.Shutdown();
        QVERIFY(!QFileInfo::exists(media)); // finished: nothing to keep
        QFile::remove(next.TaskListFileName());
        GetSettings()->SetSetting(AppKey::ResumeDownloads, true);
    }

private:
    HermeticEnv m_env;
    TSiteSim m_site;
    TSiteSim::TSong m_song;
    TSiteSim::TSong m_other; // a second song, for a second task
    QByteArray m_media;
    QByteArray m_audio;
    QHash<QString, QByteArray> m_finishedMedia; // by file name, as each download left it
};

QTEST_GUILESS_MAIN(TestPauseResume)
#include "tst_PauseResume.moc"
