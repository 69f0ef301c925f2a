// Followed lists in the real main window: a list's result page (the real
// yt-dlp reading a list of the real tunewell-sitesim) offers "Follow this
// list", a search's page does not; the click says where the songs go and
// queues them. At the next start, after the list gained a song and lost one,
// the window queues the new song alone, shows the lost one and keeps its file
// when the answer is No.
#include "CenterView.h"
#include "DownloadSession.h"
#include "FollowedLists.h"
#include "FrontEndFixture.h"
#include "KTEngine.h"
#include "KTSettings.h"
#include "MainWindow.h"
#include "WebClick.h"
#include "WebScript.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

constexpr int kPageTimeout = 60000;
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

} // namespace

class TestFollowInWindow : public QObject
{
    Q_OBJECT

    TFrontEndFixture m_fixture;
    QList<TSiteSim::TSong> m_songs;

    QString ListsDir() { return m_fixture.Env().Root() + QStringLiteral("/lists"); }
    void SetList(const QList<TSiteSim::TSong>& songs)
    {
        QByteArray ids;
        for (const TSiteSim::TSong& song : songs)
            ids += song.Id.toUtf8() + '\n';
        HermeticEnv::WriteFile(ListsDir() + QStringLiteral("/evening"), ids);
    }
    QString Address() { return m_fixture.Site().Url(QStringLiteral("/feed?list=evening")); }
    QString SongAddress(const TSiteSim::TSong& song) { return m_fixture.Site().Url("/v/" + song.Id); }
    QString SavedFile(const TSiteSim::TSong& song)
    {
        return m_fixture.MusicDir() + '/' + song.Title + ".mp3";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(ListsDir()));
        QVERIFY2(m_fixture.Start({QStringLiteral("--lists"), ListsDir()}),
                 qPrintable(m_fixture.ErrorString()));
        QVERIFY(m_fixture.CopyWindowFiles());
        GetSettings()->SetSettingstring("MusicSaveTo", m_fixture.MusicDir());
        GetSettings()->SetSettingInteger("MusicBitrate", 0);
        GetSettings()->SetSettingstring("Settings.FileNamePattern", "{title}");
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z ]+$"));
        for (const TSiteSim::TSong& song : m_fixture.ShortSongs()) {
            if (song.Seconds <= 8 && plain.match(song.Title).hasMatch())
                m_songs.append(song);
        }
        QVERIFY2(m_songs.size() >= 3, "the catalogue has too few short songs");
    }
    void cleanupTestCase() { m_fixture.Stop(); }

    void followFromThePageThenNextStart()
    {
        const TSiteSim::TSong a = m_songs[0], b = m_songs[1], c = m_songs[2];
        const QString taskList = GetSettings()->UserDataPath() + "/downloadlist.sav";
        auto forget = qScopeGuard([taskList] { QFile::remove(taskList); });
        SetList({a, b});
        {
            TfrmMain form;
            QStringList messages;
            form.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
                ticked = false;
                messages.append(text);
                return int(mrOk);
            };
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QWebEngineView* page = form.CenterView()->wbMain();
            const QString shown = "getComputedStyle(document.getElementById('follow')).display != 'none'";
            // A search's words are no list to follow.
            QVERIFY(form.DoSearch("love", 1));
            QTRY_VERIFY_WITH_TIMEOUT(RunScript(page, "document.querySelectorAll('.row').length").toInt() > 0,
                                     kPageTimeout);
            QVERIFY(RunScript(page, "document.getElementById('follow') === null").toBool());

            QVERIFY(form.DoSearch(Address(), 1));
            QTRY_VERIFY_WITH_TIMEOUT(RunScript(page, "document.querySelectorAll('.row').length").toInt() == 2,
                                     kPageTimeout);
            QVERIFY(RunScript(page, shown).toBool());
            QSignalSpy tagged(&form.Session(), &TDownloadSession::SongTagged);
            QVERIFY(ClickElement(page, "#follow"));
            QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), kPageTimeout);
            QVERIFY2(messages.first().contains("Following " + Address()) &&
                         messages.first().contains(m_fixture.MusicDir()),
                     qPrintable(messages.first()));
            QTRY_VERIFY_WITH_TIMEOUT(form.Session().TaskCount() == 2, kPageTimeout);
            QCOMPARE(form.Session().TaskSong(0).Song.Id, SongAddress(a));
            QCOMPARE(form.Session().TaskSong(1).Song.Id, SongAddress(b));
            QCOMPARE(form.Session().TaskSong(0).Song.Bitrate, 64);
            QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 2, kSongTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(PlaylistPaths(m_fixture.MusicDir() + "/List evening.m3u8"),
                                      (QStringList{a.Title + ".mp3", b.Title + ".mp3"}), kSongTimeout);
            form.Session().ClearAll();
        }
        QFile::remove(taskList);

        // Before the next start the list gains c and loses b.
        SetList({c, a});
        TfrmMain next;
        QStringList asked;
        next.Engine()->MessageDialogOverride = [&](const QString& text, bool& ticked) {
            ticked = false;
            asked.append(text);
            return int(mrNo);
        };
        QSignalSpy tagged(&next.Session(), &TDownloadSession::SongTagged);
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), kPageTimeout);
        QVERIFY2(asked.first().contains("No longer in") && asked.first().contains(b.Title) &&
                     asked.first().contains(SavedFile(b)),
                 qPrintable(asked.first()));
        QCOMPARE(next.Session().TaskCount(), 1);
        QCOMPARE(next.Session().TaskSong(0).Song.Id, SongAddress(c));
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1, kSongTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(PlaylistPaths(m_fixture.MusicDir() + "/List evening.m3u8"),
                                  (QStringList{c.Title + ".mp3", a.Title + ".mp3"}), kSongTimeout);
        // No keeps the file, and the list still knows it went.
        QVERIFY(QFileInfo(SavedFile(b)).isFile());
        TFollowedLists store(TFollowedLists::DefaultFileName());
        QVERIFY(store.Load());
        QCOMPARE(store.Lists().size(), 1);
        QCOMPARE(store.Lists().first().Removed.size(), 1);
        next.Session().ClearAll();
    }
};

QTEST_MAIN(TestFollowInWindow)
#include "tst_FollowInWindow.moc"
