// A page downloaded at once, for real: the demo site's songs fetched and
// converted to MP3s, the songs saved before keeping their places, and the
// playlist written as the songs are saved, which the players then read as
// one list of every entry.
#include "BatchDownloadModel.h"
#include "BatchPlaylists.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"

#include <QProcess>
#include <QtTest>

class TestSavedBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString())); }
    void cleanupTestCase() { m_fixture.Stop(); }

    // The first page of "love", ten songs; songs 2, 5 and 8 were saved
    // before, as real MP3s of their own, and are not fetched again.
    void savedPagePlays()
    {
        const QString folder = m_fixture.Env().Root() + QStringLiteral("/love-page");
        const QString earlier = folder + QStringLiteral("/earlier");
        QVERIFY(QDir().mkpath(earlier));
        const QList<TSiteSim::TSong> page = LoveSongs().mid(0, 10);
        QCOMPARE(page.size(), 10);
        QHash<QString, QString> archived;
        for (int i : {1, 4, 7}) {
            const QString file = earlier + QStringLiteral("/earlier%1.mp3").arg(i);
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", file}),
                     0);
            archived.insert(page[i].Id, file);
        }

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TBatchPlaylists playlists(session, folder + QStringLiteral("/batches.sav"));
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        // The batch as a front end hands it over: the songs left to fetch
        // become tasks, and the list names every song of the page.
        QList<TUrlInfo> songs;
        QList<TUrlInfo> wanted;
        for (int i = 0; i < page.size(); ++i) {
            songs.append(TFrontEndFixture::Link(page[i], i));
            if (!archived.contains(page[i].Id))
                wanted.append(songs.last());
        }
        TBatchDownloadModel model;
        model.Load();
        model.SetPage(QStringLiteral("love"), 1);
        model.SetSongs(wanted);
        model.SetSaveTo(folder);
        model.SetBitrateIndex(0);
        QList<TPlaylistEntry> entries;
        for (const TUrlInfo& song : std::as_const(songs)) {
            TPlaylistEntry entry{archived.value(song.Id), int(song.Long), model.PlaylistName(song), true};
            if (entry.SavePath.isEmpty()) {
                entry.SavePath = session.Download(song, model.Request(song)).SavePath;
                entry.Saved = false;
            }
            entries.append(entry);
        }
        const QString list = folder + QStringLiteral("/love.m3u8");
        QCOMPARE(model.PlaylistFile(), list);
        playlists.Add(list, entries);
        QCOMPARE(session.TaskCount(), 7);

        session.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(tagged.size(), 7, 180000);
        const QStringList lines =
            QString::fromUtf8(HermeticEnv::ReadFile(list)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 2 * 10);
        QCOMPARE(lines.first(), QStringLiteral("#EXTM3U"));
        QStringList paths;
        for (int i = 0; i < 10; ++i) {
            const QString info = lines[1 + 2 * i];
            QVERIFY2(info.startsWith(QStringLiteral("#EXTINF:%1,").arg(page[i].Seconds)), qPrintable(info));
            const QString path = QDir(folder).absoluteFilePath(lines[2 + 2 * i]);
            QCOMPARE(QDir::cleanPath(path), entries[i].SavePath);
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            paths.append(path);
        }
        // The players' own reading of the list: every entry opens and decodes.
        QProcess mpg123;
        mpg123.setWorkingDirectory(folder);
        mpg123.start(QStringLiteral("mpg123"), {"-q", "-t", "-@", list});
        QVERIFY(mpg123.waitForFinished(120000));
        QCOMPARE(mpg123.exitCode(), 0);
        // ffprobe reads the list as one stream of its entries, from the first (the list has
        // no end mark, so it is read as a live list unless told where to start): the
        // packets of every entry, each entry's header frame at most besides.
        int packets = 0;
        for (const QString& path : std::as_const(paths)) {
            const int own = Packets({path});
            QVERIFY2(own > 0, qPrintable(path));
            packets += own;
        }
        const int read = Packets({"-f", "hls", "-allowed_extensions", "ALL", "-live_start_index", "0", list});
        QVERIFY2(read >= packets && read <= packets + int(paths.size()),
                 qPrintable(QStringLiteral("%1 read, %2 in the entries").arg(read).arg(packets)));
        // Complete: nothing is kept for the batch any more.
        QCOMPARE(playlists.Count(), 0);
        session.Shutdown();
    }

private:
    static QList<TSiteSim::TSong> LoveSongs()
    {
        QList<TSiteSim::TSong> love;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (QString(song.Title + QLatin1Char(' ') + song.Artist)
                    .contains(QLatin1String("love"), Qt::CaseInsensitive))
                love.append(song);
        }
        return love;
    }
    // The audio packets ffprobe reads from its input.
    static int Packets(const QStringList& input)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-select_streams", "a",
                                                           "-show_entries", "packet=pts", "-of", "csv"} +
                                                   input);
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
            return -1;
        return int(probe.readAllStandardOutput().count("packet,"));
    }

    TFrontEndFixture m_fixture;
};

QTEST_GUILESS_MAIN(TestSavedBatch)
#include "tst_SavedBatch.moc"
