// The window's side of followed lists, without the window: a list followed
// in one run is read again at the next run's start (a new session, as after
// a restart) through the real yt-dlp against a real tunewell-sitesim whose
// list gained two songs and lost one. Exactly the two are queued and saved,
// the list's .m3u8 follows the list's new order, the lost song is reported
// with its file, which stays until the person asks for it to go.
#include "BatchPlaylists.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "FollowCheck.h"
#include "FrontEndFixture.h"

#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

QStringList PlaylistPaths(const QString& playlist)
{
    QStringList paths;
    for (const QString& line : QString::fromUtf8(HermeticEnv::ReadFile(playlist)).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            paths.append(line);
    }
    return paths;
}

// One run of the program's download side.
struct TRun
{
    explicit TRun(const QString& followsFile)
        : Session({}), Archive(Session), Playlists(Session, QString()),
          Check(Session, Archive, Playlists, followsFile)
    {
    }
    TDownloadSession Session;
    TArchiveKeeper Archive;
    TBatchPlaylists Playlists;
    TFollowCheck Check;
};

} // namespace

class TestFollowCheck : public QObject
{
    Q_OBJECT

    TFrontEndFixture m_fixture;
    QList<TSiteSim::TSong> m_songs;

    QString ListsDir() { return m_fixture.Env().Root() + QStringLiteral("/lists"); }
    QString FollowsFile() { return m_fixture.Env().Root() + QStringLiteral("/follows.sav"); }
    void SetList(const QString& name, const QList<TSiteSim::TSong>& songs)
    {
        QByteArray ids;
        for (const TSiteSim::TSong& song : songs)
            ids += song.Id.toUtf8() + '\n';
        HermeticEnv::WriteFile(ListsDir() + QLatin1Char('/') + name, ids);
    }
    QString SavedFile(const TSiteSim::TSong& song)
    {
        return m_fixture.MusicDir() + QLatin1Char('/') + song.Title + QStringLiteral(".mp3");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "yt-dlp is not installed (scripts/setup installs it)");
        QVERIFY(QDir().mkpath(ListsDir()));
        QVERIFY2(m_fixture.Start({QStringLiteral("--lists"), ListsDir()}),
                 qPrintable(m_fixture.ErrorString()));
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z ]+$"));
        for (const TSiteSim::TSong& song : m_fixture.ShortSongs()) {
            if (song.Seconds <= 8 && plain.match(song.Title).hasMatch())
                m_songs.append(song);
        }
        QVERIFY2(m_songs.size() >= 4, "the catalogue has too few short songs");
    }

    void cleanupTestCase() { m_fixture.Stop(); }

    // A read taken into what the list knew. Entries are letters; "x*" was
    // saved through the list, "x!" is saved elsewhere (the archive, a file).
    void merge_data()
    {
        QTest::addColumn<QString>("known");   // entries before the read
        QTest::addColumn<QString>("removed"); // gone before the read
        QTest::addColumn<QString>("online");  // the read
        QTest::addColumn<QString>("queued");
        QTest::addColumn<QString>("newRemoved");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("stillRemoved");
        QTest::newRow("first read") << ""
                                    << ""
                                    << "ab"
                                    << "ab"
                                    << ""
                                    << "ab"
                                    << "";
        QTest::newRow("gains two, loses one") << "a*b*"
                                              << ""
                                              << "ca*d"
                                              << "cd"
                                              << "b"
                                              << "cad"
                                              << "b";
        QTest::newRow("never saved is queued again") << "ab*"
                                                     << ""
                                                     << "ab"
                                                     << "a"
                                                     << ""
                                                     << "ab"
                                                     << "";
        QTest::newRow("saved elsewhere") << ""
                                         << ""
                                         << "a!b"
                                         << "b"
                                         << ""
                                         << "ab"
                                         << "";
        QTest::newRow("twice in the list") << ""
                                           << ""
                                           << "aba"
                                           << "ab"
                                           << ""
                                           << "ab"
                                           << "";
        QTest::newRow("back again keeps its file") << "a*"
                                                   << "b*"
                                                   << "ba"
                                                   << ""
                                                   << ""
                                                   << "ba"
                                                   << "";
        QTest::newRow("removed stays removed") << "a*"
                                               << "b*"
                                               << "a"
                                               << ""
                                               << ""
                                               << "a"
                                               << "b";
        QTest::newRow("an empty read") << "a*"
                                       << ""
                                       << ""
                                       << ""
                                       << "a"
                                       << ""
                                       << "a";
    }
    void merge()
    {
        QFETCH(QString, known);
        QFETCH(QString, removed);
        QFETCH(QString, online);
        const auto entries = [](const QString& text) {
            QList<TFollowedEntry> list;
            for (int i = 0; i < text.size(); ++i) {
                if (!text[i].isLetter())
                    continue;
                const bool saved = i + 1 < text.size() && text[i + 1] == QLatin1Char('*');
                const bool elsewhere = i + 1 < text.size() && text[i + 1] == QLatin1Char('!');
                list.append({QString(text[i]), text[i].toUpper(), 60,
                             saved       ? QStringLiteral("/m/") + text[i]
                             : elsewhere ? QStringLiteral("!")
                                         : QString()});
            }
            return list;
        };
        const auto keys = [](const QList<TFollowedEntry>& list) {
            QString text;
            for (const TFollowedEntry& e : list)
                text += e.Key;
            return text;
        };
        TFollowedList list;
        list.Entries = entries(known);
        list.Removed = entries(removed);
        QList<TFollowedEntry> read = entries(online);
        QSet<QString> elsewhere;
        for (TFollowedEntry& e : read) {
            if (e.SavedPath == QLatin1String("!"))
                elsewhere.insert(e.Key);
            e.SavedPath.clear(); // a read knows no files
        }
        const TFollowChanges changes = MergeFollowedList(list, read, [&elsewhere](const TFollowedEntry& e) {
            return elsewhere.contains(e.Key) ? QStringLiteral("/elsewhere/") + e.Key : QString();
        });
        QTEST(keys(changes.ToQueue), "queued");
        QTEST(keys(changes.NewRemoved), "newRemoved");
        QTEST(keys(list.Entries), "entries");
        QTEST(keys(list.Removed), "stillRemoved");
        // What was saved keeps its file; what is saved elsewhere is known by that file.
        for (const TFollowedEntry& e : std::as_const(list.Entries)) {
            if (known.contains(e.Key + QLatin1Char('*')) || removed.contains(e.Key + QLatin1Char('*')))
                QCOMPARE(e.SavedPath, QStringLiteral("/m/") + e.Key);
            else if (elsewhere.contains(e.Key))
                QCOMPARE(e.SavedPath, QStringLiteral("/elsewhere/") + e.Key);
            else
                QCOMPARE(e.SavedPath, QString());
        }
    }

    void nextStartPicksUpNewSongs()
    {
        const TSiteSim::TSong a = m_songs[0], b = m_songs[1], c = m_songs[2], d = m_songs[3];
        const QString address = m_fixture.Site().Url(QStringLiteral("/feed?list=evening"));
        SetList(QStringLiteral("evening"), {a, b});
        TFollowedList list;
        list.Address = address;
        list.Folder = m_fixture.MusicDir();
        list.Bitrate = 64;
        list.Pattern = QStringLiteral("{title}");
        const QString playlist = m_fixture.MusicDir() + QStringLiteral("/List evening.m3u8");

        {
            TRun first(FollowsFile());
            QVERIFY(first.Session.LoadSearchInfo());
            QSignalSpy checked(&first.Check, &TFollowCheck::ListChecked);
            QSignalSpy tagged(&first.Session, &TDownloadSession::SongTagged);
            QString error;
            QVERIFY2(first.Check.Follow(list, &error), qPrintable(error));
            QTRY_VERIFY_WITH_TIMEOUT(checked.size() == 1, kSongTimeout);
            QCOMPARE(checked.first().at(1).toString(), QStringLiteral("List evening"));
            QCOMPARE(checked.first().at(2).toInt(), 2);
            QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 2, kSongTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(PlaylistPaths(playlist),
                                      (QStringList{a.Title + ".mp3", b.Title + ".mp3"}), kSongTimeout);
        }

        // Between the runs the list gains c and d and loses b.
        SetList(QStringLiteral("evening"), {c, a, d});
        TRun next(FollowsFile());
        QVERIFY(next.Session.LoadSearchInfo());
        QSignalSpy checked(&next.Check, &TFollowCheck::ListChecked);
        QSignalSpy tagged(&next.Session, &TDownloadSession::SongTagged);
        next.Check.Start();
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() == 1, kSongTimeout);
        QCOMPARE(checked.first().at(2).toInt(), 2);
        const auto removed = checked.first().at(3).value<QList<TFollowedEntry>>();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().Title, b.Title);
        QCOMPARE(removed.first().SavedPath, SavedFile(b));
        QCOMPARE(next.Session.TaskCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 2, kSongTimeout);
        QStringList saved{tagged[0].first().toString(), tagged[1].first().toString()};
        saved.sort();
        QStringList expected{SavedFile(c), SavedFile(d)};
        expected.sort();
        QCOMPARE(saved, expected);
        QTRY_COMPARE_WITH_TIMEOUT(PlaylistPaths(playlist),
                                  (QStringList{c.Title + ".mp3", a.Title + ".mp3", d.Title + ".mp3"}),
                                  kSongTimeout);
        // Shown, not deleted: the file stays until the person says otherwise.
        QVERIFY(QFileInfo(SavedFile(b)).isFile());
        TFollowedLists store(FollowsFile());
        QVERIFY(store.Load());
        QCOMPARE(store.Find(address)->Removed.size(), 1);

        QCOMPARE(next.Check.DeleteRemoved(address, {removed.first().Key}), 1);
        QVERIFY(!QFileInfo::exists(SavedFile(b)));
        QVERIFY(QFileInfo(SavedFile(a)).isFile());
        QVERIFY(store.Load());
        QCOMPARE(store.Find(address)->Removed.size(), 0);
        QCOMPARE(store.Find(address)->Entries.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFollowCheck)
#include "tst_FollowCheck.moc"
