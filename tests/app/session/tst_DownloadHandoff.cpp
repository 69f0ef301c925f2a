// The download hand-off and its completion chain over a recording scheduler:
// unique target names, the task's comment lines, the refusal message, and a
// real downloaded media file converted by FFmpeg and tagged, checked with
// ffprobe and TagLib.
#include "DownloadHandoff.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "MediaFixtures.h"
#include "MultiDownloader.h"
#include "PrepareDownloadModel.h"
#include "TagLibReader.h"
#include "TempFolder.h"

#include <QtTest>

#include <unistd.h>

using namespace MediaFixtures;

namespace {

// Milliseconds, so two minutes. The QTRY macros return as soon as their condition holds, so the
// generous limit costs time only when a conversion never ends.
constexpr int kConvertTimeout = 120000;

class TRecordingScheduler : public IDownloadScheduler
{
public:
    struct TTask
    {
        QString URL;
        QString FileName;
        TNameValueList Comment;
        QString FailReason;
        ERedirectTheme Resolver = KDirect;
        TTaskId Id;
    };

    // The engine refuses the same address or the same file name.
    bool AppendTask(const QString& aURL, const QString& aSaveFileName, ERedirectTheme resolver) override
    {
        for (const TTask& task : Tasks) {
            if (task.URL == aURL || task.FileName == aSaveFileName)
                return false;
        }
        Tasks.append({aURL, aSaveFileName, {}, {}, resolver, TTaskId{++FLastId}});
        return true;
    }
    int TaskCount() const override { return int(Tasks.size()); }
    TTaskId TaskId(int index) const override
    {
        return index >= 0 && index < Tasks.size() ? Tasks[index].Id : TTaskId();
    }
    int TaskRow(TTaskId task) const override
    {
        for (int i = 0; task && i < Tasks.size(); ++i) {
            if (Tasks[i].Id == task)
                return i;
        }
        return -1;
    }
    TNameValueList TaskComment(int index) const override
    {
        return index >= 0 && index < Tasks.size() ? Tasks[index].Comment : TNameValueList();
    }
    void SetTaskComment(int index, const TNameValueList& lines) override { Tasks[index].Comment = lines; }
    void SetTaskFailReason(int index, const QString& reason) override { Tasks[index].FailReason = reason; }
    void Resume() override { ++Resumes; }

    QList<TTask> Tasks;
    int Resumes = 0;

private:
    quint64 FLastId = 0;
};

TNameValueList SongComment(const QString& savePath, int length, int bitrate, int lengthLimit = 0)
{
    TNameValueList lines;
    if (lengthLimit > 0)
        lines.SetValue(QStringLiteral("LengthLimit"), QString::number(lengthLimit));
    lines.SetValue(QStringLiteral("Title"), QStringLiteral("Café Title"));
    lines.SetValue(QStringLiteral("Artist"), QStringLiteral("Zoë"));
    lines.SetValue(QStringLiteral("Album"), QStringLiteral("Album"));
    lines.SetValue(QStringLiteral("Long"), QString::number(length));
    lines.SetValue(QStringLiteral("Bitrate"), QString::number(bitrate));
    lines.SetValue(QStringLiteral("ConvertType"), QStringLiteral(".mp3"));
    lines.SetValue(QStringLiteral("SavePath"), savePath);
    return lines;
}

} // namespace

class TestDownloadHandoff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Written before InitSettings, which is given the same folder. handOff later expects a
        // task address made of this DownloadURL followed by the song id. The addresses point at
        // port 1 of the local machine, so no test reaches a real server.
        HermeticEnv::WriteFile(m_env.ProgramDir() + QLatin1String("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nSearchKeyURL=http://127.0.0.1:1/results?q=\n"
                               "DownloadURL=http://127.0.0.1:1/download_task?v=\n");
        InitSettings(QString(), m_env.ProgramDir());
        m_music = m_env.Root() + QLatin1String("/music");
        QDir().mkpath(m_music);
        // A downloaded media file as the engine leaves it: AAC in MP4 under a ".mtd" name.
        m_media = m_env.Root() + QLatin1String("/media.m4a");
        QString error;
        // Encoded once and then copied for the conversions. The source is 4 seconds at 48000 Hz in
        // one channel, while the finished song is checked for 44100 Hz in two, so that check
        // cannot pass on a mere copy of the stream. If making the file fails here, Qt Test skips
        // the test functions.
        QVERIFY2(Make(m_media, Tone(4, 48000, 1) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")},
                      &error),
                 qPrintable(error));
    }
    void cleanupTestCase() { FreeSettings(); }
    // Runs before each test function and before each data row.
    void init()
    {
        m_scheduler = TRecordingScheduler();
        m_messages.clear();
        // A song left by an earlier test would hold its name and push the next target on to "(1)",
        // so the folder is emptied and made again.
        QDir(m_music).removeRecursively();
        QDir().mkpath(m_music);
    }

    void fixFileName_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("taskPaths");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << QStringList() << "Song.mp3";
        QTest::newRow("file exists") << QStringList{"Song.mp3"} << QStringList() << "(1)Song.mp3";
        QTest::newRow("two files exist")
            << QStringList{"Song.mp3", "(1)Song.mp3"} << QStringList() << "(2)Song.mp3";
        QTest::newRow("queued task holds it") << QStringList() << QStringList{"Song.mp3"} << "(1)Song.mp3";
        QTest::newRow("file and task")
            << QStringList{"Song.mp3"} << QStringList{"(1)Song.mp3"} << "(2)Song.mp3";
        QTest::newRow("letter case of a task counts")
            << QStringList() << QStringList{"song.mp3"} << "Song.mp3";
        QTest::newRow("number not stacked")
            << QStringList{"Song.mp3", "(1)Song.mp3"} << QStringList{"(2)Song.mp3"} << "(3)Song.mp3";
    }
    void fixFileName()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, taskPaths);
        QFETCH(QString, expected);
        for (const QString& file : files)
            HermeticEnv::WriteFile(m_music + QLatin1Char('/') + file, "x");
        for (const QString& path : taskPaths) {
            QVERIFY(m_scheduler.AppendTask(path, path, KYouTube));
            TNameValueList lines;
            lines.SetValue(QStringLiteral("SavePath"), m_music + QLatin1Char('/') + path);
            m_scheduler.Tasks.last().Comment = lines;
        }
        TDownloadHandoff handoff(m_scheduler, m_info, {});
        QCOMPARE(handoff.FixFileName(m_music + QLatin1String("/Song.mp3")),
                 m_music + QLatin1Char('/') + expected);
    }

    // A dangling link holds its name: nothing is ever written through it.
    void danglingLinkHoldsItsName()
    {
        // QFileInfo::exists follows a link and reports false when its target is missing, so a
        // plain existence test would call this name free. The link itself has to be noticed.
        QVERIFY(QFile::link(m_env.Root() + QLatin1String("/nowhere"), m_music + QLatin1String("/Song.mp3")));
        TDownloadHandoff handoff(m_scheduler, m_info, {});
        QCOMPARE(handoff.FixFileName(m_music + QLatin1String("/Song.mp3")),
                 m_music + QLatin1String("/(1)Song.mp3"));
    }

    // A site's own id is resolved by the site's answer at its task address; a
    // page address goes to the extractor as it is.
    void resolverOfAddress_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("resolver");
        QTest::newRow("site id") << "abcDEF12345"
                                 << "http://127.0.0.1:1/download_task?v=abcDEF12345" << int(KYouTube);
        QTest::newRow("page address") << "http://127.0.0.1:1/watch?v=abcDEF12345"
                                      << "http://127.0.0.1:1/watch?v=abcDEF12345" << int(KExtractor);
    }
    void resolverOfAddress()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QFETCH(int, resolver);
        QVERIFY(m_info.GetMDInfo());
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(m_music);
        TUrlInfo song;
        song.Action = UA_DOWNLOAD;
        song.Id = id;
        song.Title = QStringLiteral("Song");
        dialog.SetInfo(song);
        handoff.Download(song, dialog.Request());
        QCOMPARE(m_scheduler.Tasks.size(), 1);
        QCOMPARE(m_scheduler.Tasks[0].URL, url);
        QCOMPARE(int(m_scheduler.Tasks[0].Resolver), resolver);
        QCOMPARE(m_scheduler.Resumes, 1);
    }

    // The dialog's values become the task: address, temporary file and comment lines.
    void handOff()
    {
        QVERIFY(m_info.GetMDInfo());
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(m_music);
        dialog.SetBitrateIndex(3);
        TUrlInfo song;
        song.Action = UA_DOWNLOAD;
        song.Id = QStringLiteral("abcDEF12345");
        song.Title = QStringLiteral("A+Very+Long+Love+Song+Title+That+Goes+On");
        song.Long = 245;
        song.PId = 7;
        dialog.SetInfo(song);
        dialog.SetAlbum(QStringLiteral("B"));

        const TUrlInfo handed = handoff.Download(song, dialog.Request());
        const QString temp = GetSettings()->UserDataPath() + QLatin1String("Downloading/");
        QCOMPARE(GetSettings()->GetSettingString(QStringLiteral("TemporaryDir")), temp.chopped(1));
        QVERIFY(QFileInfo(temp).isDir());
        QCOMPARE(m_scheduler.Tasks.size(), 1);
        QCOMPARE(m_scheduler.Tasks[0].URL, QStringLiteral("http://127.0.0.1:1/download_task?v=abcDEF12345"));
        const QString name = QStringLiteral("A Very Long Love Song Title That Goes On.mp3");
        // Created at once under a name tied to the song and its target (kept
        // for the next run while "ResumeDownloads" is on, as it is unless set).
        const QString mediaFile = m_scheduler.Tasks[0].FileName;
        QVERIFY2(QRegularExpression(QLatin1String("^") + QRegularExpression::escape(temp + name) +
                                    QLatin1String("\\.twk-[0-9a-f]{16}\\.mtd$"))
                     .match(mediaFile)
                     .hasMatch(),
                 qPrintable(mediaFile));
        QVERIFY(QFileInfo(mediaFile).isFile());
        QCOMPARE(handed.TempPath, mediaFile);
        QCOMPARE(handed.SavePath, m_music + QLatin1Char('/') + name);
        QCOMPARE(m_scheduler.Resumes, 1);
        QVERIFY(m_messages.isEmpty());

        const TNameValueList& c = m_scheduler.Tasks[0].Comment;
        QCOMPARE(c.Value(QStringLiteral("Action")), QStringLiteral("2"));
        QCOMPARE(c.Value(QStringLiteral("Id")), song.Id);
        QCOMPARE(c.Value(QStringLiteral("Title")), QStringLiteral("A Very Long Love Song Title Th"));
        QCOMPARE(c.Value(QStringLiteral("Long")), QStringLiteral("245"));
        QCOMPARE(c.Value(QStringLiteral("SavePath")), handed.SavePath);
        QCOMPARE(c.Value(QStringLiteral("ConvertType")), QStringLiteral(".mp3"));
        QCOMPARE(c.Value(QStringLiteral("PId")), QStringLiteral("7"));
        QCOMPARE(c.Value(QStringLiteral("TempPath")), m_scheduler.Tasks[0].FileName);
        QCOMPARE(c.Value(QStringLiteral("Album")), QStringLiteral("B"));
        QCOMPARE(c.Value(QStringLiteral("Bitrate")), QStringLiteral("320"));
        // An empty artist writes no line at all.
        QVERIFY(!c.Contains(QStringLiteral("Artist")));

        // The same song again while the first is in the list: the name gets
        // "(1)" though no file exists yet, and the scheduler refuses the
        // address; it is resumed all the same.
        const TUrlInfo second = handoff.Download(song, dialog.Request());
        QCOMPARE(second.SavePath, m_music + QLatin1String("/(1)") + name);
        QCOMPARE(m_messages, QStringList{QStringLiteral("MsgBox.TaskExists")});
        QCOMPARE(m_scheduler.Resumes, 2);
        QCOMPARE(m_scheduler.Tasks.size(), 1);
        QVERIFY(!m_scheduler.SaveNameHeld(second.SavePath));
    }

    // A finished download is converted at the task's bit rate and tagged,
    // whole whatever length the listing gave (listings are rounded, or
    // wrong); only a limit a person set cuts it.
    void finishedDownloadIsConvertedAndTagged_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("expectedKbps");
        QTest::addColumn<double>("expectedSeconds");
        QTest::newRow("192 kbit/s, listed shorter, whole") << 2 << 0 << 192 << 192 << 4.0;
        QTest::newRow("64 kbit/s, no listing, whole") << 0 << 0 << 64 << 64 << 4.0;
        QTest::newRow("128 kbit/s, listed right, cut at 2 s") << 4 << 2 << 128 << 128 << 2.0;
    }
    void finishedDownloadIsConvertedAndTagged()
    {
        QFETCH(int, listed);
        QFETCH(int, limit);
        QFETCH(int, bitrate);
        QFETCH(int, expectedKbps);
        QFETCH(double, expectedSeconds);
        const QString target = m_music + QLatin1String("/Song.mp3");
        const QString media = CopyMedia();
        m_scheduler.AppendTask(QStringLiteral("u"), media, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, listed, bitrate, limit));
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QSignalSpy failed(&handoff, &TDownloadHandoff::ConversionFailed);

        handoff.mdDownloaderFinishedEvent(0, media, QString(), quint32(QFileInfo(media).size()));
        QCOMPARE(m_scheduler.Resumes, 1);
        QCOMPARE(handoff.PendingConversions(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kConvertTimeout);
        QCOMPARE(tagged[0][0].toString(), target);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(handoff.PendingConversions(), 0);

        const TProbe probe = Probe(target);
        QVERIFY(probe.Ok);
        QCOMPARE(probe.Codec, QStringLiteral("mp3"));
        QCOMPARE(probe.SampleRate, 44100);
        QCOMPARE(probe.Channels, 2);
        QVERIFY2(qAbs(probe.BitRate - expectedKbps * 1000) <= expectedKbps * 100,
                 qPrintable(QString::number(probe.BitRate)));
        QVERIFY2(probe.Duration <= expectedSeconds + 0.1 && probe.Duration >= expectedSeconds - 0.2,
                 qPrintable(QString::number(probe.Duration)));
        const TTagLibView tags = ReadWithTagLib(target);
        QVERIFY(tags.HasV1 && tags.HasV2);
        QCOMPARE(tags.V2Title, QStringLiteral("Café Title"));
        QCOMPARE(tags.V2Artist, QStringLiteral("Zoë"));
        QCOMPARE(tags.V2Album, QStringLiteral("Album"));
        QCOMPARE(tags.V1Title, QStringLiteral("Café Title"));
        QVERIFY(OtherFiles(m_music, {QStringLiteral("Song.mp3")}).isEmpty());
    }

    // Downloads that end together do not all convert at once: the others wait
    // and start, in the order their downloads ended, as encoders finish.
    void conversionsWaitForAFreeCore()
    {
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QVERIFY(handoff.MaxConversions() >= 1);
        handoff.SetMaxConversions(1);
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QStringList targets;
        for (int i = 0; i < 3; ++i) {
            const QString media = CopyMedia();
            targets << m_music + QStringLiteral("/Queued%1.mp3").arg(i);
            m_scheduler.AppendTask(QStringLiteral("u%1").arg(i), media, KYouTube);
            m_scheduler.SetTaskComment(i, SongComment(targets.last(), 1, 64));
            handoff.mdDownloaderFinishedEvent(i, media, QString(), 100);
        }
        QCOMPARE(handoff.RunningConversions(), 1);
        QCOMPARE(handoff.WaitingConversions(), 2);
        QCOMPARE(handoff.PendingConversions(), 3);
        QVERIFY(handoff.IsConverting(targets.last())); // waiting counts as converting
        QCOMPARE(m_scheduler.Resumes, 3);              // downloads are not held back

        int mostAtOnce = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this,
                [&] { mostAtOnce = qMax(mostAtOnce, handoff.RunningConversions()); });
        watch.start(5);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 3, kConvertTimeout);
        QVERIFY(mostAtOnce <= 1); // sampled: a very short conversion may end between two looks
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tagged[i][0].toString(), targets[i]);
        QCOMPARE(handoff.WaitingConversions(), 0);
    }

    // A conversion that starts alone is given every core (a long song is then
    // encoded in segments); a download ending meanwhile waits for it rather
    // than crowd the cores.
    void loneConversionTakesEveryCore()
    {
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        handoff.SetMaxConversions(2);
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QStringList targets;
        for (int i = 0; i < 2; ++i) {
            const QString media = CopyMedia();
            targets << m_music + QStringLiteral("/Alone%1.mp3").arg(i);
            m_scheduler.AppendTask(QStringLiteral("u%1").arg(i), media, KYouTube);
            m_scheduler.SetTaskComment(i, SongComment(targets.last(), 0, 64));
            handoff.mdDownloaderFinishedEvent(i, media, QString(), 100);
            QCOMPARE(handoff.RunningConversions(), 2);
            QCOMPARE(handoff.WaitingConversions(), i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 2, kConvertTimeout);
        QCOMPARE(tagged[0][0].toString(), targets[0]);
        QCOMPARE(tagged[1][0].toString(), targets[1]);
        QCOMPARE(handoff.RunningConversions(), 0);
        QCOMPARE(handoff.WaitingConversions(), 0);
    }

    // Every core goes to a conversion only while no other task is under way
    // (resolving, downloading, waiting for a slot): such a task's download
    // would end soon and then have to wait for the lone song's segments.
    void coresOnlyForALoneConversion_data()
    {
        QTest::addColumn<QList<int>>("active"); // tasks under way besides the converting ones
        QTest::addColumn<int>("firstCores");
        QTest::newRow("nothing else under way") << QList<int>{} << 2;
        QTest::newRow("the finishing task itself still says downloading") << QList<int>{0} << 2;
        QTest::newRow("another task downloading") << QList<int>{1} << 1;
        QTest::newRow("another task waiting for a slot") << QList<int>{0, 3} << 1;
    }
    void coresOnlyForALoneConversion()
    {
        QFETCH(QList<int>, active);
        QFETCH(int, firstCores);
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        handoff.SetMaxConversions(2);
        QList<int> asked;
        handoff.SetOtherWork([&](int exceptTask) {
            asked << exceptTask;
            return std::any_of(active.begin(), active.end(), [&](int task) { return task != exceptTask; });
        });
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        for (int i = 0; i < 2; ++i) {
            const QString media = CopyMedia();
            m_scheduler.AppendTask(QStringLiteral("u%1").arg(i), media, KYouTube);
            m_scheduler.SetTaskComment(i, SongComment(m_music + QStringLiteral("/Load%1.mp3").arg(i), 0, 64));
        }
        handoff.mdDownloaderFinishedEvent(0, m_scheduler.Tasks[0].FileName, QString(), 100);
        QCOMPARE(asked, QList<int>{0});
        QCOMPARE(handoff.RunningConversions(), firstCores);
        // With one core taken, the next download's conversion starts at once.
        active.removeAll(1);
        handoff.mdDownloaderFinishedEvent(1, m_scheduler.Tasks[1].FileName, QString(), 100);
        QCOMPARE(handoff.WaitingConversions(), firstCores == 2 ? 1 : 0);
        QCOMPARE(handoff.RunningConversions(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 2, kConvertTimeout);
        QCOMPARE(handoff.RunningConversions(), 0);
    }

    // An empty result starts nothing; a task gone before the release gets no
    // tags and leaves no file (no untagged song at its name, no temporary);
    // a broken media file fails without leaving a file behind.
    void endingsWithoutTags()
    {
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QSignalSpy failed(&handoff, &TDownloadHandoff::ConversionFailed);
        handoff.mdDownloaderFinishedEvent(0, CopyMedia(), QString(), 0);
        QCOMPARE(m_scheduler.Resumes, 1);
        QCOMPARE(handoff.PendingConversions(), 0);

        const QString gone = m_music + QLatin1String("/Gone.mp3");
        m_scheduler.AppendTask(QStringLiteral("u1"), QStringLiteral("m1"), KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(gone, 0, 128));
        handoff.mdDownloaderFinishedEvent(0, CopyMedia(), QString(), 100);
        m_scheduler.Tasks.clear(); // the user removed the task meanwhile
        QTRY_COMPARE_WITH_TIMEOUT(handoff.PendingConversions(), 0, kConvertTimeout);
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(OtherFiles(m_music, {}), QStringList());

        const QString broken = m_env.Root() + QLatin1String("/broken.mtd");
        HermeticEnv::WriteFile(broken, QByteArray(4096, 'z'));
        const QString target = m_music + QLatin1String("/Broken.mp3");
        m_scheduler.AppendTask(QStringLiteral("u2"), broken, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 128));
        handoff.mdDownloaderFinishedEvent(0, broken, QString(), 4096);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kConvertTimeout);
        QCOMPARE(failed[0][0].toString(), target);
        QCOMPARE(tagged.size(), 0);
        QCOMPARE(handoff.PendingConversions(), 0);
        QCOMPARE(OtherFiles(m_music, {}), QStringList());
    }

    // A task removed while its song converts frees the name, and the next
    // song of that name takes it: the first conversion's end (tags or
    // failure) is the removed task's, never the newcomer's, whose own song
    // is tagged later under its own id.
    void nameReusedWhileTheFirstConverts_data()
    {
        QTest::addColumn<bool>("brokenFirst");
        QTest::newRow("the first converts") << false;
        QTest::newRow("the first fails to convert") << true;
    }
    void nameReusedWhileTheFirstConverts()
    {
        QFETCH(bool, brokenFirst);
        const QString target = m_music + QLatin1String("/Twice.mp3");
        const QString firstMedia = CopyMedia();
        if (brokenFirst)
            HermeticEnv::WriteFile(firstMedia, QByteArray(4096, 'z'));
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QSignalSpy failed(&handoff, &TDownloadHandoff::ConversionFailed);
        m_scheduler.AppendTask(QStringLiteral("u1"), firstMedia, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 64));
        const TTaskId first = m_scheduler.TaskId(0);
        handoff.mdDownloaderFinishedEvent(0, firstMedia, QString(), 4096);
        m_scheduler.Tasks.clear(); // the user removed it meanwhile

        QCOMPARE(handoff.FixFileName(target), target);
        const QString secondMedia = CopyMedia();
        m_scheduler.AppendTask(QStringLiteral("u2"), secondMedia, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 64));
        const TTaskId second = m_scheduler.TaskId(0);
        QVERIFY(second && !(second == first));

        QTRY_COMPARE_WITH_TIMEOUT(handoff.PendingConversions(), 0, kConvertTimeout);
        QCOMPARE(tagged.size(), 0);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(m_scheduler.Tasks[0].FailReason, QString());
        QCOMPARE(failed.size(), brokenFirst ? 1 : 0);
        if (brokenFirst)
            QCOMPARE(failed[0][1].value<TTaskId>(), first);

        handoff.mdDownloaderFinishedEvent(0, secondMedia, QString(), 4096);
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 1, kConvertTimeout);
        QCOMPARE(tagged[0][0].toString(), target);
        QCOMPARE(tagged[0][1].value<TTaskId>(), second);
        QCOMPARE(m_scheduler.TaskRow(second), 0);
        QVERIFY(QFileInfo(target).size() > 0);
    }

    // Stopping midway leaves neither the target nor a partial file.
    void stopLeavesNoPartialFile()
    {
        const QString longMedia = m_env.Root() + QLatin1String("/long.m4a");
        QString error;
        QVERIFY2(Make(longMedia,
                      Tone(120, 22050, 1) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")},
                      &error),
                 qPrintable(error));
        const QString target = m_music + QLatin1String("/Long.mp3");
        m_scheduler.AppendTask(QStringLiteral("u"), longMedia, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 320));
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        handoff.mdDownloaderFinishedEvent(0, longMedia, QString(), 100);
        QCOMPARE(handoff.PendingConversions(), 1);
        handoff.StopConversions();
        QCOMPARE(handoff.PendingConversions(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(tagged.size(), 0);
        QVERIFY(QDir(m_music).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Two songs of one title for two folders never share a media file.
    void sameTitleTwoFoldersTwoMediaFiles()
    {
        QVERIFY(m_info.GetMDInfo());
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QStringList media;
        for (const char* folder : {"/one", "/two"}) {
            TPrepareDownloadModel dialog;
            QDir().mkpath(m_music + QLatin1String(folder));
            dialog.SetSaveTo(m_music + QLatin1String(folder));
            TUrlInfo song;
            song.Action = UA_DOWNLOAD;
            // Dropping the slash gives the ids "one" and "two". Two ids make two addresses, so the
            // scheduler has no reason to refuse the second song for its address.
            song.Id = QLatin1String(folder).mid(1);
            // Both targets are named after "Love", so the title alone would give one and the same
            // media name.
            song.Title = QStringLiteral("Love");
            dialog.SetInfo(song);
            media << handoff.Download(song, dialog.Request()).TempPath;
        }
        QCOMPARE(m_scheduler.Tasks.size(), 2);
        QVERIFY(media[0] != media[1]);
        QCOMPARE(m_scheduler.Tasks[0].FileName, media[0]);
        QCOMPARE(m_scheduler.Tasks[1].FileName, media[1]);
        // A refused task leaves no media file behind.
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(m_music);
        TUrlInfo again;
        // The id repeats that of the first song and so does the address, while the title and with
        // it the media name are new. The refusal can therefore only come from the address.
        again.Id = QStringLiteral("one");
        again.Title = QStringLiteral("Other");
        dialog.SetInfo(again);
        const QString refused = handoff.Download(again, dialog.Request()).TempPath;
        QCOMPARE(m_messages, QStringList{QStringLiteral("MsgBox.TaskExists")});
        QVERIFY(!QFileInfo::exists(refused));
    }

    // Only the program's own media files are removed, and only those no
    // running instance is still writing: a user's files in a folder the
    // setting names stay.
    void clearTempFolderKeepsOtherFiles()
    {
        const QString own = m_env.Root() + QLatin1String("/own-temp");
        GetSettings()->SetSettingstring(QStringLiteral("TemporaryDir"), own);
        QCOMPARE(GetTempFolder(), own + QLatin1Char('/'));
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        ended.waitForFinished();
        const QString self = QString::number(QCoreApplication::applicationPid());
        const QString dead = QString::number(ended.processId());
        // The parent stands in for another running instance: its id belongs to a live process that
        // is not this one.
        const QString live = QString::number(qint64(::getppid()));
        // Both names must go. The first carries this process's own id, so files of the calling
        // process are cleared although it is running.
        const QStringList mine{"a.mp3.tw" + self + "-0000000a.mtd", "b.tw" + dead + "-0000000b.mtd"};
        // Each name lacks one condition: no process mark, an ending other than exactly ".mtd", or
        // an owner that is still alive. The last one shows that text after ".mtd" is enough to
        // spare a file that otherwise matches.
        const QStringList others{"a.mp3.mtd",
                                 "holiday.mtd",
                                 "notes.mtd.bak",
                                 "c.mtd.part1234",
                                 "keep.txt",
                                 "keep.mtdx",
                                 "d.tw" + live + "-0000000d.mtd",
                                 "e.tw" + dead + "-0000000e.mtd.bak"};
        for (const QString& name : mine + others)
            HermeticEnv::WriteFile(own + QLatin1Char('/') + name, "x");
        ClearTempFolder();
        QStringList left = QDir(own).entryList(QDir::Files);
        left.sort();
        QStringList expected = others;
        // Both lists are sorted the same way, because the order of a folder listing need not match
        // the order written above.
        expected.sort();
        QCOMPARE(left, expected);
        // The settings outlast this test, and a later one asks GetTempFolder again, so the private
        // folder must not stay set.
        GetSettings()->SetSettingstring(QStringLiteral("TemporaryDir"), QString());
    }

    // A converted song whose tags cannot be written is not reported as done.
    void tagsNotWrittenFailTheSong()
    {
        const QString target = m_music + QLatin1String("/Vanished.mp3");
        m_scheduler.AppendTask(QStringLiteral("u"), QStringLiteral("m"), KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 128));
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QSignalSpy failed(&handoff, &TDownloadHandoff::TaggingFailed);
        handoff.TagConvertedFile(0, target); // the file went away before its tags
        QCOMPARE(tagged.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), target);
        QCOMPARE(m_scheduler.Tasks[0].FailReason,
                 QStringLiteral("could not write the tags of \"Vanished.mp3\": the file is gone"));
    }

    // The music folder's disk has room for the converted song but not for
    // rewriting it with its tags (or its loudness): the song fails with the
    // system's reason under its own name, not a temporary one.
    void fullMusicFolderSaysWhy_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("loudness");
        QTest::addColumn<QString>("reason");
        // 4 s at 192 kbit/s is about 96 KiB: in 144 KiB one copy fits, a second does not.
        QTest::newRow("tags") << "144k" << false
                              << "could not write the tags of \"Full.mp3\": No space left on device";
        QTest::newRow("loudness") << "144k" << true
                                  << "Cannot write the loudness into \"Full.mp3\": No space left on device.";
        QTest::newRow("the song itself")
            << "32k" << false << "Writing \"Full.mp3\" failed: No space left on device";
    }
    void fullMusicFolderSaysWhy()
    {
        QFETCH(QString, size);
        QFETCH(bool, loudness);
        QFETCH(QString, reason);
        if (::getuid() != 0)
            QSKIP("a small file system of its own needs root to mount");
        const QString folder = m_music + QLatin1String("/small");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size + ",mode=0755", "tmpfs", folder}),
            0);
        const auto unmount = qScopeGuard([&folder] { QProcess::execute("umount", {"-l", folder}); });
        const QString target = folder + QLatin1String("/Full.mp3");
        const QString media = CopyMedia();
        m_scheduler.AppendTask(QStringLiteral("u"), media, KYouTube);
        m_scheduler.SetTaskComment(0, SongComment(target, 0, 192));
        TDownloadHandoff handoff(m_scheduler, m_info, Recorder());
        handoff.SetLoudness(loudness ? TLoudnessMode::Tag : TLoudnessMode::Off);
        QSignalSpy tagged(&handoff, &TDownloadHandoff::SongTagged);
        QSignalSpy failed(&handoff, &TDownloadHandoff::ConversionFailed);
        QSignalSpy untagged(&handoff, &TDownloadHandoff::TaggingFailed);
        handoff.mdDownloaderFinishedEvent(0, media, QString(), quint32(QFileInfo(media).size()));
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() + untagged.size() + tagged.size() > 0, kConvertTimeout);
        QCOMPARE(tagged.size(), 0);
        QCOMPARE(m_scheduler.Tasks[0].FailReason, reason);
        // Nothing half-written is left under any name.
        QVERIFY(OtherFiles(folder, {}).isEmpty());
    }

    // A planted task list: entries naming files outside the temporary folder
    // are dropped, the rest load, and running the loaded tasks touches no
    // file outside the temporary folder.
    void hostileTaskListLoadsOnlyItsSafeEntries()
    {
        const QString temp = GetTempFolder();
        const QString victim = m_env.Root() + QLatin1String("/victim.txt");
        HermeticEnv::WriteFile(victim, "precious");
        // The first arg call fills every %1 with the index. The two paths then go in through one
        // call, so a percent sign inside the first path is not taken for a place to fill.
        const auto task = [](int i, const QString& file, const QString& savePath) {
            return QStringLiteral("[%1]\nURL=http://127.0.0.1:1/t?v=%1\nFileName=%2\nCaption=c\n"
                                  "Comment=\"SavePath=%3\"\nState=0\nINeedRedirect=0\nRedirectTheme=0\n")
                .arg(i)
                .arg(file, savePath)
                .toUtf8();
        };
        const QString list = m_env.Root() + QLatin1String("/downloadlist.sav");
        // Entry 0 downloads onto the victim, 2 onto a device and 3 onto a folder, while 4 has a
        // proper media file but the victim as its target. Only 1 and 5 are acceptable.
        HermeticEnv::WriteFile(list, "[Global]\nItemCount=6\n" + task(0, victim, m_music + "/a.mp3") +
                                         task(1, temp + "ok.mp3.mtd", m_music + "/ok.mp3") +
                                         task(2, QStringLiteral("/dev/null"), m_music + "/b.mp3") +
                                         task(3, m_env.Root(), m_music + "/c.mp3") +
                                         task(4, temp + "d.mtd", victim) +
                                         task(5, temp + "e.mtd", m_music + "/e.mp3"));
        TMultiDownloader md;
        // The guard has to be attached before LoadFromFile, since it decides about entries as they
        // are loaded.
        GuardLoadedTasks(*md.DownloadList());
        QVERIFY(md.DownloadList()->LoadFromFile(list));
        QStringList files;
        for (int i = 0; i < md.DownloadList()->ItemCount(); ++i)
            files << md.DownloadList()->GetItem(i)->FileName();
        // The two good entries must keep their order, and the rejected ones between them must not
        // end the loading early.
        QCOMPARE(files, (QStringList{temp + "ok.mp3.mtd", temp + "e.mtd"}));
        // Started, they fail at the closed port without writing elsewhere.
        md.Resume();
        // Waiting for both failures makes sure the tasks really ran before the victim and the
        // music folder are checked.
        QTRY_VERIFY_WITH_TIMEOUT(md.DownloadList()->GetItem(0)->DownloadState() == KFailed &&
                                     md.DownloadList()->GetItem(1)->DownloadState() == KFailed,
                                 30000);
        QCOMPARE(HermeticEnv::ReadFile(victim), QByteArray("precious"));
        QVERIFY(QDir(m_music).entryList(QDir::Files).isEmpty());
    }

    // A task read from the list file must write only where the program would.
    void loadableTasks_data()
    {
        // Each refused row spoils either the media path or the save path and keeps the other one
        // valid, so a refusal can be put down to a single rule.
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("savePath");
        QTest::addColumn<bool>("loadable");
        const QString t = QStringLiteral("/data/tw/Downloading/");
        QTest::newRow("program's task") << t + "Song.mp3.tw1-0000000a.mtd"
                                        << "/music/Song.mp3" << true;
        QTest::newRow("older naming") << t + "Song.mp3.mtd"
                                      << "/music/Song.mp3" << true;
        QTest::newRow("system file") << "/etc/passwd"
                                     << "/music/Song.mp3" << false;
        QTest::newRow("device") << "/dev/sda"
                                << "/music/Song.mp3" << false;
        QTest::newRow("the folder itself") << t << "/music/Song.mp3" << false;
        QTest::newRow("folder without slash") << t.chopped(1) << "/music/Song.mp3" << false;
        // Only files directly in the folder count, so even a harmless subfolder is refused.
        QTest::newRow("below the folder") << t + "sub/x.mtd"
                                          << "/music/Song.mp3" << false;
        // This path begins with the right folder, so comparing the start of the text would accept
        // it; the ".." parts lead out again.
        QTest::newRow("climbing out") << t + "../../../etc/x"
                                      << "/music/Song.mp3" << false;
        // Matches the folder's name as plain text but continues with "2", so the comparison must
        // include the separator.
        QTest::newRow("look-alike folder") << "/data/tw/Downloading2/x.mtd"
                                           << "/music/Song.mp3" << false;
        QTest::newRow("relative target") << t + "a.mtd"
                                         << "music/Song.mp3" << false;
        QTest::newRow("target not mp3") << t + "a.mtd"
                                        << "/home/u/.bashrc" << false;
        QTest::newRow("target climbing") << t + "a.mtd"
                                         << "/music/../etc/x.mp3" << false;
        QTest::newRow("no target") << t + "a.mtd"
                                   << "" << false;
        // The extension is right, but no name stands before it.
        QTest::newRow("bare extension") << t + "a.mtd"
                                        << "/.mp3" << false;
    }
    void loadableTasks()
    {
        QFETCH(QString, media);
        QFETCH(QString, savePath);
        QFETCH(bool, loadable);
        TNameValueList comment;
        comment.SetValue(QStringLiteral("SavePath"), savePath);
        QString why;
        // The folder is passed without a trailing slash, although the media paths in the rows are
        // built with one.
        QCOMPARE(IsLoadableTask(media, comment, QStringLiteral("/data/tw/Downloading"), &why), loadable);
        // A reason must be given exactly when the task is refused, so a loadable task has to leave
        // the text empty.
        QCOMPARE(why.isEmpty(), loadable);
    }

private:
    // The callback stores message keys in this object instead of showing them, so a hand-off that
    // uses it must not outlive the test object.
    TShowMessage Recorder()
    {
        return [this](const QString& key) { m_messages.append(key); };
    }
    QString CopyMedia()
    {
        // The counter is never reset, so names run on as dl1.mtd, dl2.mtd and so forth.
        // QFile::copy does not overwrite an existing file, so a repeated name would leave old
        // content in place. The copies lie outside the music folder and do not disturb the checks
        // for leftover files.
        const QString path = m_env.Root() + QStringLiteral("/dl%1.mtd").arg(++m_copies);
        QFile::copy(m_media, path);
        return path;
    }

    // Declared first, so the environment is set up before the other members and torn down after
    // them.
    HermeticEnv m_env;
    TRecordingScheduler m_scheduler;
    TCurrentInfo m_info;
    QStringList m_messages;
    QString m_music;
    QString m_media;
    int m_copies = 0;
};

// Runs the tests under a QCoreApplication, which supplies the event loop for timers and waits
// without needing a display.
QTEST_GUILESS_MAIN(TestDownloadHandoff)
#include "tst_DownloadHandoff.moc"
