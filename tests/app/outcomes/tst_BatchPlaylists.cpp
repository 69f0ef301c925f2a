// The playlist of a page downloaded at once: its text (page order, paths
// relative to the playlist also into pattern folders, odd titles on one
// line, unsaved songs left out), its name, and the keeper that writes it
// again as late songs are saved and remembers a batch across a restart.
#include "BatchPlaylists.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "SongRecord.h"

#include <QtTest>

namespace {

// "name|seconds|saved" with the path relative to /m.
TPlaylistEntry Entry(const QString& fields)
{
    const QStringList parts = fields.split(QLatin1Char('|'));
    return TPlaylistEntry{QStringLiteral("/m/") + parts[0], parts[1].toInt(), parts[2], parts[3] == "1"};
}

QStringList Lines(const QByteArray& text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestBatchPlaylists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        HermeticEnv::WriteFile(m_env.ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\nDownloadURL=\n");
        InitSettings(QString(), m_env.ProgramDir());
    }
    void cleanupTestCase() { FreeSettings(); }

    void text_data()
    {
        QTest::addColumn<QStringList>("entries"); // "path below /m|seconds|name|saved"
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("page order, not name order")
            << QStringList{"b.mp3|200|B|1", "a.mp3|95|A|1", "c.mp3|61|C|1"}
            << QStringList{"#EXTM3U", "#EXTINF:200,B", "b.mp3", "#EXTINF:95,A",
                           "a.mp3",   "#EXTINF:61,C",  "c.mp3"};
        QTest::newRow("a failed song left out, the others keep their order")
            << QStringList{"a.mp3|1|A|1", "b.mp3|2|B|0", "c.mp3|3|C|1"}
            << QStringList{"#EXTM3U", "#EXTINF:1,A", "a.mp3", "#EXTINF:3,C", "c.mp3"};
        QTest::newRow("nothing saved yet") << QStringList{"a.mp3|1|A|0"} << QStringList{"#EXTM3U"};
        QTest::newRow("pattern folders and a folder beside the playlist's")
            << QStringList{"Band/Album/x.mp3|10|Band - X|1", "../other/y.mp3|20|Y|1"}
            << QStringList{"#EXTM3U", "#EXTINF:10,Band - X", "Band/Album/x.mp3", "#EXTINF:20,Y",
                           "../other/y.mp3"};
        QTest::newRow("odd titles stay on their line, unicode as UTF-8")
            << QStringList{"Ünïcødé ♪ #1, \"q\".mp3|30|Ünïcødé ♪ #1, \"q\"|1",
                           "n.mp3|40|two\nlines\r\tand tab|1"}
            << QStringList{"#EXTM3U", "#EXTINF:30,Ünïcødé ♪ #1, \"q\"", "Ünïcødé ♪ #1, \"q\".mp3",
                           "#EXTINF:40,two lines and tab", "n.mp3"};
        QTest::newRow("a file named like a comment is not read as one")
            << QStringList{"#1 Hit.mp3|5|#1 Hit|1"}
            << QStringList{"#EXTM3U", "#EXTINF:5,#1 Hit", "./#1 Hit.mp3"};
        QTest::newRow("an unknown length")
            << QStringList{"a.mp3|0|A|1"} << QStringList{"#EXTM3U", "#EXTINF:-1,A", "a.mp3"};
    }
    void text()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lines);
        QList<TPlaylistEntry> list;
        for (const QString& fields : entries)
            list.append(Entry(fields));
        // "../other" is written as the folder beside /m.
        for (TPlaylistEntry& e : list)
            e.SavePath = QDir::cleanPath(e.SavePath);
        QCOMPARE(Lines(PlaylistText(list, QStringLiteral("/m"))), lines);
    }

    void entryName_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("artist and title") << "Band"
                                          << "Song"
                                          << "Band - Song";
        QTest::newRow("no artist") << ""
                                   << "Song"
                                   << "Song";
        QTest::newRow("blank artist") << "  "
                                      << "Song"
                                      << "Song";
        QTest::newRow("line breaks") << "A\nB"
                                     << "C\r\nD"
                                     << "A B - C D";
    }
    void entryName()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(PlaylistEntryName(artist, title), name);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("a keyword") << "love songs" << 1 << "love songs.m3u8";
        QTest::newRow("a later page") << "love songs" << 3 << "love songs (3).m3u8";
        QTest::newRow("a slash makes no folder") << "AC/DC" << 1 << "ACDC.m3u8";
        QTest::newRow("dots lead nowhere") << "../../etc/passwd" << 1 << "etcpasswd.m3u8";
        QTest::newRow("a hidden name is not made") << ".config" << 1 << "config.m3u8";
        QTest::newRow("no keyword") << "" << 1 << "playlist.m3u8";
    }
    void fileName()
    {
        QFETCH(QString, keyword);
        QFETCH(int, page);
        QFETCH(QString, name);
        const QString file = PlaylistFileName(QStringLiteral("/music"), keyword, page);
        QCOMPARE(file, QStringLiteral("/music/") + name);
    }

    void longKeywordKeepsItsEnding()
    {
        const QString file = PlaylistFileName(QStringLiteral("/music"), QString(300, QChar(0x00e9)), 1);
        QVERIFY(file.endsWith(QLatin1String(".m3u8")));
        QVERIFY(QFileInfo(file).fileName().toUtf8().size() <= 255);
    }

    // Songs saved out of page order: each save writes the list again, a song
    // that failed is left out until it is saved, and once every song is in
    // the batch is no longer kept.
    void lateFinishersAndAFailedSong()
    {
        const QString folder = m_env.Root() + QStringLiteral("/late");
        QDir().mkpath(folder + QStringLiteral("/Band"));
        const QString record = m_env.Root() + QStringLiteral("/late-batches.sav");
        const QString playlist = folder + QStringLiteral("/late.m3u8");
        TDownloadSession session({});
        const QStringList names{"Band/one.mp3", "two.mp3", "three.mp3"};
        QList<TPlaylistEntry> entries;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = folder + QLatin1Char('/') + names[i];
            entries.append({path, 100 + i, QStringLiteral("Song %1").arg(i + 1), false});
            TNameValueList comment;
            comment.SetValue(SongKey::SavePath, path);
            QVERIFY(session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/%1").arg(i),
                                            m_env.Root() + QStringLiteral("/late%1.mtd").arg(i), comment));
        }
        TBatchPlaylists keeper(session, record);
        QSignalSpy written(&keeper, &TBatchPlaylists::PlaylistWritten);
        keeper.Add(playlist, entries);
        QVERIFY(!QFile::exists(playlist)); // nothing saved yet
        QCOMPARE(keeper.Count(), 1);

        const auto saved = [&](int i) {
            HermeticEnv::WriteFile(entries[i].SavePath, "mp3");
            keeper.SongSaved(entries[i].SavePath);
        };
        saved(2);
        QCOMPARE(Lines(HermeticEnv::ReadFile(playlist)),
                 (QStringList{"#EXTM3U", "#EXTINF:102,Song 3", "three.mp3"}));
        saved(0);
        QCOMPARE(Lines(HermeticEnv::ReadFile(playlist)),
                 (QStringList{"#EXTM3U", "#EXTINF:100,Song 1", "Band/one.mp3", "#EXTINF:102,Song 3",
                              "three.mp3"}));
        QCOMPARE(written.size(), 2);
        // A song of no batch changes nothing.
        keeper.SongSaved(folder + QStringLiteral("/elsewhere.mp3"));
        QCOMPARE(written.size(), 2);

        // The second song failed; it is still in the list, so the batch waits for it across a restart.
        QVERIFY(QFile::exists(record));
        {
            TBatchPlaylists again(session, record);
            QCOMPARE(again.Count(), 1);
            QCOMPARE(again.Entries(playlist).size(), 3);
            QVERIFY(!again.Entries(playlist)[1].Saved);
            HermeticEnv::WriteFile(entries[1].SavePath, "mp3");
            again.SongSaved(entries[1].SavePath);
            QCOMPARE(Lines(HermeticEnv::ReadFile(playlist)),
                     (QStringList{"#EXTM3U", "#EXTINF:100,Song 1", "Band/one.mp3", "#EXTINF:101,Song 2",
                                  "two.mp3", "#EXTINF:102,Song 3", "three.mp3"}));
            QCOMPARE(again.Count(), 0);
        }
        // Complete: nothing is kept for it any more.
        QVERIFY(!QFile::exists(record));
        QCOMPARE(TBatchPlaylists(session, record).Count(), 0);
    }

    // A batch whose missing songs were removed from the list waits for nothing.
    void forgottenBatchDropped()
    {
        const QString folder = m_env.Root() + QStringLiteral("/gone");
        QDir().mkpath(folder);
        TDownloadSession session({});
        TNameValueList comment;
        comment.SetValue(SongKey::SavePath, folder + QStringLiteral("/a.mp3"));
        QVERIFY(session.AppendMediaTask(QStringLiteral("http://127.0.0.1:1/a"), m_env.Root() + "/gone.mtd",
                                        comment));
        TBatchPlaylists keeper(session, QString());
        keeper.Add(folder + QStringLiteral("/first.m3u8"),
                   {{folder + QStringLiteral("/a.mp3"), 1, "A", false}});
        QCOMPARE(keeper.Count(), 1);
        session.RemoveTask(0);
        keeper.Add(folder + QStringLiteral("/second.m3u8"),
                   {{folder + QStringLiteral("/b.mp3"), 1, "B", true},
                    {folder + QStringLiteral("/c.mp3"), 1, "C", false}});
        // The first is forgotten; the second was written at once and waits for C, which no task will save.
        QCOMPARE(keeper.Count(), 1);
        QVERIFY(keeper.Entries(folder + QStringLiteral("/first.m3u8")).isEmpty());
        QCOMPARE(Lines(HermeticEnv::ReadFile(folder + QStringLiteral("/second.m3u8"))),
                 (QStringList{"#EXTM3U", "#EXTINF:1,B", "b.mp3"}));
    }

    // A record that is not ours is ignored, not trusted.
    void damagedOrForeignRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("not JSON") << QByteArray("\x01\x02 garbage");
        QTest::newRow("a relative playlist")
            << QByteArray(R"([{"playlist":"x.m3u8","songs":[{"path":"/m/a.mp3","saved":false}]}])");
        QTest::newRow("a playlist that is no playlist")
            << QByteArray(R"([{"playlist":"/home/u/.bashrc","songs":[{"path":"/m/a.mp3","saved":false}]}])");
        QTest::newRow("relative songs only")
            << QByteArray(R"([{"playlist":"/m/x.m3u8","songs":[{"path":"a.mp3","saved":false}]}])");
        // Well formed, but past the size a record of ours can reach.
        QTest::newRow("larger than a record gets")
            << (QByteArray(R"([{"playlist":"/m/x.m3u8","songs":[{"path":"/m/a.mp3","saved":false,"name":")") +
                QByteArray(TBatchPlaylists::KMaxRecordBytes, 'n') + QByteArray(R"("}]}])"));
    }
    void damagedOrForeignRecord()
    {
        QFETCH(QByteArray, record);
        const QString file = m_env.Root() + QStringLiteral("/foreign.sav");
        HermeticEnv::WriteFile(file, record);
        TDownloadSession session({});
        TBatchPlaylists keeper(session, file);
        QCOMPARE(keeper.Count(), 0);
    }

    // The playlist replaces the earlier one whole, through a file of its own beside it.
    void unwritableFolderIsTold()
    {
        TDownloadSession session({});
        TBatchPlaylists keeper(session, QString());
        QSignalSpy problems(&keeper, &TBatchPlaylists::Problem);
        const QString missing = m_env.Root() + QStringLiteral("/no/such/folder/x.m3u8");
        keeper.Add(missing, {{m_env.Root() + QStringLiteral("/a.mp3"), 1, "A", true}});
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0][0].toString().contains(QStringLiteral("x.m3u8")));
        QVERIFY(!QFile::exists(missing));
    }

private:
    HermeticEnv m_env;
};

QTEST_GUILESS_MAIN(TestBatchPlaylists)
#include "tst_BatchPlaylists.moc"
