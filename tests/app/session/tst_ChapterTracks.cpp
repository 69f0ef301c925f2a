// A downloaded song asked to be cut at its chapters, when neither its request
// nor the extractor's answer named any: the media file's own chapters (made
// with the ffmpeg tool from an FFMETADATA file) give its tracks, through the
// session's real converter, tagging and playlist. And where the tracks go.
#include "ChapterTracks.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "MediaFixtures.h"
#include "SongRecord.h"
#include "SongRequest.h"
#include "TagLibReader.h"
#include "TempFolder.h"

#include <QtTest>

class TestChapterTracks : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    QString m_music;

private slots:
    void initTestCase()
    {
        InitSettings(QString(), m_env.ProgramDir());
        m_music = m_env.Root() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(m_music));
    }

    void trackNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("a few") << 3 << "Intro"
                               << "01 - Intro.mp3"
                               << "03 - Intro.mp3";
        QTest::newRow("a hundred and more") << 120 << "Part"
                                            << "001 - Part.mp3"
                                            << "120 - Part.mp3";
        QTest::newRow("a title of path characters") << 2 << "../a/b"
                                                    << "01 - ..ab.mp3"
                                                    << "02 - ..ab.mp3";
    }
    void trackNames()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, first);
        QFETCH(QString, last);
        TChapterList chapters;
        for (int i = 0; i < count; ++i)
            chapters.append({double(i * 10), 0, title});
        const QStringList names = ChapterTracks::TrackFileNames(chapters);
        QCOMPARE(names.size(), count);
        QCOMPARE(names.first(), first);
        QCOMPARE(names.last(), last);
        for (const QString& name : names)
            QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
    }

    // An album never shares its folder: one on disk, or one another task saves into.
    void albumFolderIsFree()
    {
        const QString song = m_music + QStringLiteral("/Band-Set.mp3");
        QCOMPARE(ChapterTracks::AlbumFolder(song), m_music + QStringLiteral("/Band-Set"));
        QVERIFY(QDir().mkpath(m_music + QStringLiteral("/Band-Set")));
        QCOMPARE(ChapterTracks::AlbumFolder(song), m_music + QStringLiteral("/Band-Set (1)"));
        const auto busy = [this](const QString& folder) {
            return folder == m_music + QStringLiteral("/Band-Set (1)");
        };
        QCOMPARE(ChapterTracks::AlbumFolder(song, busy), m_music + QStringLiteral("/Band-Set (2)"));
        QCOMPARE(ChapterTracks::PlaylistFile(m_music + QStringLiteral("/Band-Set (2)")),
                 m_music + QStringLiteral("/Band-Set (2)/Band-Set (2).m3u8"));
    }

    // The dialog's chapters: the album's folder and first track are named
    // as the song is handed over, and its chapters win over the file's own.
    void requestChaptersNameTheAlbumAtOnce()
    {
        const QString folder = GetTempFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString media = folder + QStringLiteral("/tone.mtd");
        QString error;
        QVERIFY2(MediaFixtures::Make(media,
                                     MediaFixtures::Tone(3, 44100) +
                                         QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                     QStringLiteral("-f"), QStringLiteral("mp4")},
                                     &error),
                 qPrintable(error));
        TDownloadSession session({});
        session.SetCoverArtDisabled(true);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("http://127.0.0.1:1/v/tone");
        info.Title = QStringLiteral("Tone Suite");
        TSongRequest request;
        request.Title = QStringLiteral("Tone Suite");
        request.Artist = QStringLiteral("Oscillator");
        request.SavePath = m_music + QStringLiteral("/Oscillator-Tone Suite.mp3");
        request.Bitrate = 128;
        request.SplitChapters = true;
        request.Chapters =
            Chapters::Normalized({{0, 0, QStringLiteral("Low")}, {1.25, 0, QStringLiteral("High")}}, 3);
        TTaskId task;
        const TUrlInfo handed = session.Download(info, request, &task);
        const int index = session.TaskRow(task);
        QVERIFY(index >= 0);
        // Nothing is fetched: the download's end is told with the file made here.
        session.StopAll();
        const QString album = m_music + QStringLiteral("/Oscillator-Tone Suite");
        QCOMPARE(handed.SavePath, album + QStringLiteral("/01 - Low.mp3"));
        QCOMPARE(session.TaskSong(index).Chapters, request.Chapters);

        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        session.TaskDownloaded(index, media, QString(), QFileInfo(media).size());
        QVERIFY(tagged.wait(60000));
        QCOMPARE(tagged.first().first().toString(), handed.SavePath);
        const TTagLibView second = ReadWithTagLib(album + QStringLiteral("/02 - High.mp3"));
        QCOMPARE(second.V2Title, QStringLiteral("High"));
        QCOMPARE(second.V2Album, QStringLiteral("Tone Suite"));
        QCOMPARE(second.V2TrackText, QStringLiteral("2/2"));
        QVERIFY(QFileInfo::exists(album + QStringLiteral("/Oscillator-Tone Suite.m3u8")));
    }

    void mediaChaptersThroughTheSession()
    {
        // Two chapters in the file itself, the second's title one no file name holds.
        const QString folder = GetTempFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString meta = m_env.Root() + QStringLiteral("/meta.txt");
        HermeticEnv::WriteFile(meta,
                               ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Side A\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=Side B/Reprise\n");
        const QString media = folder + QStringLiteral("/live.mtd");
        QString error;
        QVERIFY2(MediaFixtures::Make(media,
                                     MediaFixtures::Tone(4, 44100) +
                                         QStringList{QStringLiteral("-f"), QStringLiteral("ffmetadata"),
                                                     QStringLiteral("-i"), meta, QStringLiteral("-map"),
                                                     QStringLiteral("0:a"), QStringLiteral("-map_chapters"),
                                                     QStringLiteral("1"), QStringLiteral("-c:a"),
                                                     QStringLiteral("aac"), QStringLiteral("-f"),
                                                     QStringLiteral("mp4")},
                                     &error),
                 qPrintable(error));

        TDownloadSession session({});
        session.SetCoverArtDisabled(true);
        auto item = std::make_unique<TDownloadItem>();
        item->SetURL(QStringLiteral("http://127.0.0.1:1/v/live"));
        item->SetFileName(media);
        TSongRecord record;
        record.Song.Id = QStringLiteral("live");
        record.Song.Title = QStringLiteral("Live at the Hall");
        record.Song.Artist = QStringLiteral("The Band");
        record.Song.SavePath = m_music + QStringLiteral("/The Band-Live at the Hall.mp3");
        record.Song.ConvertType = QStringLiteral(".mp3");
        record.Song.Bitrate = 128;
        record.SplitChapters = true;
        item->Comment() = record.ToComment();
        item->LoadState(KDownloading);
        QVERIFY(session.AppendTask(std::move(item)));

        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        session.TaskDownloaded(0, media, QString(), QFileInfo(media).size());
        QVERIFY(tagged.wait(60000));
        const QString album = m_music + QStringLiteral("/The Band-Live at the Hall");
        const QString first = album + QStringLiteral("/01 - Side A.mp3");
        QCOMPARE(tagged.first().first().toString(), first);
        // The task names its first track now, and the tracks beside it.
        const TSongRecord after = session.TaskSong(0);
        QCOMPARE(after.Song.SavePath, first);
        QCOMPARE(after.Tracks,
                 (QStringList{QStringLiteral("01 - Side A.mp3"), QStringLiteral("02 - Side BReprise.mp3")}));
        QCOMPARE(after.Chapters.size(), 2);

        const QStringList titles{QStringLiteral("Side A"), QStringLiteral("Side B/Reprise")};
        for (int i = 0; i < 2; ++i) {
            const TTagLibView tags = ReadWithTagLib(album + QLatin1Char('/') + after.Tracks[i]);
            QCOMPARE(tags.V2Title, titles[i]);
            QCOMPARE(tags.V2Artist, QStringLiteral("The Band"));
            QCOMPARE(tags.V2Album, QStringLiteral("Live at the Hall"));
            QCOMPARE(tags.V2TrackText, QStringLiteral("%1/2").arg(i + 1));
            QCOMPARE(tags.V1Track, unsigned(i + 1));
        }
        const QByteArray playlist =
            HermeticEnv::ReadFile(album + QStringLiteral("/The Band-Live at the Hall.m3u8"));
        QCOMPARE(QString::fromUtf8(playlist).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:2,The Band - Side A"),
                              QStringLiteral("01 - Side A.mp3"),
                              QStringLiteral("#EXTINF:3,The Band - Side B/Reprise"),
                              QStringLiteral("02 - Side BReprise.mp3")}));
        // The album folder holds the tracks and the playlist, nothing else;
        // no whole song was saved beside it.
        QCOMPARE(QDir(album).entryList(QDir::Files | QDir::Hidden).size(), 3);
        QVERIFY(!QFileInfo::exists(m_music + QStringLiteral("/The Band-Live at the Hall.mp3")));
    }
};

QTEST_GUILESS_MAIN(TestChapterTracks)
#include "tst_ChapterTracks.moc"
