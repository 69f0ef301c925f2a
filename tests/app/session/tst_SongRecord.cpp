// A task's song as comment lines: the exact lines the task list file has
// always held, reading them back with the old defaults, and the session's
// lookup of a task by its save path as the list changes under it.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SongRecord.h"

#include <QtTest>

// Lets a song travel in a QVariant, which the "song" column of toComment_data and its QFETCH rely
// on. It has to stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(TUrlInfo)

namespace {

TUrlInfo FullSong()
{
    TUrlInfo s;
    s.Action = UA_DOWNLOAD;
    s.Id = QStringLiteral("abc123");
    s.SC_Key = QStringLiteral("k9");
    s.Title = QStringLiteral("Café = Love");
    s.Long = 245;
    s.SavePath = QStringLiteral("/music/Zoë-Café = Love.mp3");
    s.Page = 2;
    s.ConvertType = QStringLiteral(".mp3");
    s.Popularity = QStringLiteral("88");
    s.PId = 3;
    s.TempPath = QStringLiteral("/tmp/Zoë.tw12-0a0b0c0d.mtd");
    s.Artist = QStringLiteral("Zoë");
    s.Album = QStringLiteral("Album");
    s.Bitrate = 320;
    s.Year = QStringLiteral("2019");
    s.Track = 3;
    s.TrackCount = 12;
    return s;
}

} // namespace

class TestSongRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Written before InitSettings, which is given the same folder.
        HermeticEnv::WriteFile(m_env.ProgramDir() + QLatin1String("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\n");
        InitSettings(QString(), m_env.ProgramDir());
    }
    void cleanupTestCase() { FreeSettings(); }

    // The lines are the list file's format: names, order and number text.
    void toComment_data()
    {
        QTest::addColumn<TUrlInfo>("song");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("every field") << FullSong()
                                     << QStringList{"Action=2",
                                                    "Id=abc123",
                                                    "SC_Key=k9",
                                                    "Title=Café = Love",
                                                    "Long=245",
                                                    "SavePath=/music/Zoë-Café = Love.mp3",
                                                    "Page=2",
                                                    "ConvertType=.mp3",
                                                    "Popularity=88",
                                                    "PId=3",
                                                    "TempPath=/tmp/Zoë.tw12-0a0b0c0d.mtd",
                                                    "Artist=Zoë",
                                                    "Album=Album",
                                                    "Bitrate=320",
                                                    "Year=2019",
                                                    "Track=3",
                                                    "TrackCount=12"};
        TUrlInfo sparse;
        sparse.Id = QStringLiteral("x");
        sparse.SavePath = QStringLiteral("/m/x.mp3");
        QTest::newRow("empty texts left out, numbers kept")
            << sparse
            << QStringList{"Action=0", "Id=x", "Long=0", "SavePath=/m/x.mp3", "Page=0", "PId=0", "Bitrate=0"};
    }
    void toComment()
    {
        QFETCH(TUrlInfo, song);
        QFETCH(QStringList, lines);
        QCOMPARE(TSongRecord::FromUrlInfo(song).ToComment().Lines(), lines);
    }

    void fromComment_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("savePath");

        QTest::newRow("as written") << QStringList{"Long=245", "SavePath=/m/a.mp3", "Bitrate=192"} << 245
                                    << 192 << "/m/a.mp3";
        QTest::newRow("an older list without a rate converts at 128")
            << QStringList{"Long=60", "SavePath=/m/b.mp3"} << 60 << 128 << "/m/b.mp3";
        QTest::newRow("best (VBR) is rate 0, not the default") << QStringList{"Bitrate=0"} << 0 << 0 << "";
        QTest::newRow("a length that is no number reads as 0")
            << QStringList{"Long=4 min", "Bitrate=x"} << 0 << 128 << "";
        QTest::newRow("spaces around a number") << QStringList{"Long= 245 "} << 245 << 128 << "";
        QTest::newRow("a track number that is no number reads as none")
            << QStringList{"Track=x", "TrackCount=-4", "Long=9"} << 9 << 128 << "";
        QTest::newRow("the download's own lines are ignored")
            << QStringList{"StreamSize=1234", "SavePath=/m/c.mp3"} << 0 << 128 << "/m/c.mp3";
    }
    void fromComment()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, seconds);
        QFETCH(int, bitrate);
        QFETCH(QString, savePath);
        const TUrlInfo song = TSongRecord::FromComment(TNameValueList(lines)).Song;
        QCOMPARE(song.Long, seconds);
        QCOMPARE(song.Bitrate, bitrate);
        QCOMPARE(song.SavePath, savePath);
        QVERIFY(song.Track >= 0 && song.TrackCount >= 0);
    }

    // Goes through the lines in memory only, so it says nothing about how the list file encodes
    // them. The comparison uses the equality of TUrlInfo, and a field left out there would go
    // unnoticed here.
    void roundTrip()
    {
        const TUrlInfo song = FullSong();
        QCOMPARE(TSongRecord::FromComment(TSongRecord::FromUrlInfo(song).ToComment()).Song, song);
    }

    // The limit a person set (the tool's --length) is a line of its own,
    // apart from the listed length; without one there is no line and the
    // song is converted whole.
    void lengthLimit_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("limit");
        QTest::newRow("none") << QStringList{"Long=245"} << 0;
        QTest::newRow("set") << QStringList{"Long=245", "LengthLimit=30"} << 30;
        QTest::newRow("not a number") << QStringList{"LengthLimit=half"} << 0;
        QTest::newRow("negative") << QStringList{"LengthLimit=-5"} << 0;
    }
    void lengthLimit()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, limit);
        const TSongRecord record = TSongRecord::FromComment(TNameValueList(lines));
        QCOMPARE(record.LengthLimit, limit);
        const TNameValueList written = record.ToComment();
        QCOMPARE(written.Value(SongKey::LengthLimit), limit > 0 ? QString::number(limit) : QString());
        QCOMPARE(written.Contains(SongKey::LengthLimit), limit > 0);
        QCOMPARE(TSongRecord::FromComment(written).LengthLimit, limit);
    }

    // The extractor's picture address, written by the download, is read for
    // the cover and kept when the record is written back; the site's songs have none.
    void thumbnail()
    {
        const QString address = QStringLiteral("https://pictures.example/a.jpg");
        TNameValueList lines(
            QStringList{QStringLiteral("SavePath=/m/d.mp3"), QStringLiteral("Thumbnail=") + address});
        // The address sits in the record beside Song, not inside it, so a record made by
        // FromUrlInfo starts without one.
        const TSongRecord record = TSongRecord::FromComment(lines);
        QCOMPARE(record.Thumbnail, address);
        QCOMPARE(TSongRecord::FromComment(record.ToComment()).Thumbnail, address);
        QCOMPARE(TSongRecord::FromUrlInfo(FullSong()).ToComment().Value(SongKey::Thumbnail), QString());
        // An empty value could also come from a line that has a name and no text, so the lines
        // themselves are searched for the name.
        QVERIFY(!TSongRecord::FromUrlInfo(FullSong())
                     .ToComment()
                     .Lines()
                     .join(QLatin1Char('\n'))
                     .contains(QStringLiteral("Thumbnail")));
    }

    // A song to be cut at its chapters keeps the request, the chapters and
    // its tracks' names in its lines; names that would leave the album's
    // folder, or are no MP3, are not read back.
    void albumLines()
    {
        TSongRecord record = TSongRecord::FromUrlInfo(FullSong());
        record.SplitChapters = true;
        record.Chapters =
            Chapters::Normalized({{0, 0, QStringLiteral("One")}, {61, 0, QStringLiteral("Two")}}, 120);
        record.Tracks = QStringList{QStringLiteral("01 - One.mp3"), QStringLiteral("02 - Two.mp3")};
        const TSongRecord back = TSongRecord::FromComment(record.ToComment());
        QVERIFY(back.SplitChapters);
        QCOMPARE(back.Chapters, record.Chapters);
        QCOMPARE(back.Tracks, record.Tracks);
        // A song saved whole writes none of these lines.
        const QString plain =
            TSongRecord::FromUrlInfo(FullSong()).ToComment().Lines().join(QLatin1Char('\n'));
        for (const char* key : {"SplitChapters", "Chapters", "Tracks"})
            QVERIFY2(!plain.contains(QLatin1String(key)), key);

        TNameValueList planted(QStringList{
            QStringLiteral("SavePath=/m/Album/01 - One.mp3"),
            QStringLiteral(
                R"(Tracks=["01 - One.mp3","../../etc/x.mp3","sub/02.mp3",".hidden.mp3","03 - Three.txt","04 - Four.mp3"])")});
        QCOMPARE(TSongRecord::FromComment(planted).Tracks,
                 (QStringList{QStringLiteral("01 - One.mp3"), QStringLiteral("04 - Four.mp3")}));
    }

    // The lookup stays right whichever way the list changed since the last one.
    void saveNameHeld_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("held");

        QTest::newRow("as added") << ""
                                  << "/m/1.mp3" << true;
        QTest::newRow("not in the list") << ""
                                         << "/m/9.mp3" << false;
        QTest::newRow("exact, not by letter case") << ""
                                                   << "/M/1.mp3" << false;
        QTest::newRow("moved up") << "moveUp"
                                  << "/m/1.mp3" << true;
        QTest::newRow("moved down") << "moveDown"
                                    << "/m/1.mp3" << true;
        QTest::newRow("a task before it removed") << "removeFirst"
                                                  << "/m/2.mp3" << true;
        QTest::newRow("removed itself") << "removeFirst"
                                        << "/m/0.mp3" << false;
        QTest::newRow("its line changed in place: old path") << "rename"
                                                             << "/m/1.mp3" << false;
        QTest::newRow("its line changed in place: new path") << "rename"
                                                             << "/m/renamed.mp3" << true;
        QTest::newRow("a second task of one path") << "duplicate"
                                                   << "/m/2.mp3" << true;
        QTest::newRow("list cleared") << "clear"
                                      << "/m/0.mp3" << false;
    }
    void saveNameHeld()
    {
        QFETCH(QString, change);
        QFETCH(QString, path);
        QFETCH(bool, held);

        TDownloadSession session(nullptr);
        for (int i = 0; i < 3; ++i)
            Append(session, i, QStringLiteral("/m/%1.mp3").arg(i));
        // Looked up once before the change, so that an index is built.
        QVERIFY(session.SaveNameHeld(QStringLiteral("/m/1.mp3")));

        if (change == QLatin1String("moveUp"))
            session.MoveUp(1);
        else if (change == QLatin1String("moveDown"))
            session.MoveDown(1);
        else if (change == QLatin1String("removeFirst"))
            session.RemoveTask(0);
        else if (change == QLatin1String("rename")) {
            TNameValueList lines = session.Task(1)->Comment();
            lines.SetValue(SongKey::SavePath, QStringLiteral("/m/renamed.mp3"));
            session.SetTaskComment(1, lines);
        } else if (change == QLatin1String("duplicate"))
            Append(session, 3, QStringLiteral("/m/2.mp3"));
        else if (change == QLatin1String("clear"))
            session.ClearAll();

        QCOMPARE(session.SaveNameHeld(path), held);
    }

private:
    // URL and file name differ with n, so the duplicate row shares just its save path with row 2.
    // A failing QVERIFY here leaves only this helper: the calling test runs on with a shorter
    // list.
    static void Append(TDownloadSession& session, int n, const QString& savePath)
    {
        auto item = std::make_unique<TDownloadItem>();
        item->SetURL(QStringLiteral("http://127.0.0.1:1/download_task?v=song%1").arg(n));
        item->SetFileName(QStringLiteral("/nonexistent/song%1.mtd").arg(n));
        TUrlInfo song;
        song.SavePath = savePath;
        item->Comment() = TSongRecord::FromUrlInfo(song).ToComment();
        QVERIFY(session.AppendTask(std::move(item)));
    }

    // Lives as long as the test object, so it outlasts the FreeSettings call in cleanupTestCase.
    HermeticEnv m_env;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSongRecord)
#include "tst_SongRecord.moc"
