// Where page commands go, without a window: Play to the preview player with
// the page marked, Download through the archive's question and the dialog to
// the session, a search or a page number to the pages the window placed, and
// nothing to a search while no pages stand.
#include "AppSettingKeys.h"
#include "BatchDownloadModel.h"
#include "BatchPlaylists.h"
#include "BrowseDoubles.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "FrontEndFixture.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PageCommand.h"
#include "PageRouter.h"
#include "PrepareDownloadModel.h"
#include "RecordingPreviewPlayer.h"
#include "ResultPage.h"
#include "SearchHistory.h"
#include "VideoSearch.h"

#include <QtTest>

namespace {

// The window's part, recorded: every question and script becomes a line.
class TRecordingPageWindow : public IPageWindow
{
public:
    QStringList Calls;
    bool ConfirmAnswer = true;
    // The dialog's answer; none: Cancel.
    std::optional<TSongRequest> Request;
    // The batch dialog's folder and rate; an empty folder: Cancel.
    QString BatchFolder;
    int BatchBitrateIndex = 0;
    // The batch dialog's numbering box as the user leaves it; none: untouched.
    std::optional<bool> BatchTrackNumbers;
    // What the dialogs were given.
    TUrlInfo DialogInfo;
    bool BatchIsList = false;
    QString BatchListTitle;
    bool BatchNumbered = false;

    std::optional<TSongRequest> AskSongRequest(const TUrlInfo& info) override
    {
        Calls << QStringLiteral("dialog:") + info.Id;
        DialogInfo = info;
        return Request;
    }
    bool AskBatchRequest(TBatchDownloadModel& model) override
    {
        Calls << QStringLiteral("batch:%1").arg(model.SongCount());
        BatchIsList = model.IsList();
        BatchListTitle = model.ListTitle();
        BatchNumbered = model.TrackNumbers();
        if (BatchTrackNumbers)
            model.SetTrackNumbers(*BatchTrackNumbers);
        if (BatchFolder.isEmpty())
            return false;
        model.SetSaveTo(BatchFolder);
        model.SetBitrateIndex(BatchBitrateIndex);
        return true;
    }
    bool Confirm(const QString& key, const QStringList& args) override
    {
        Calls << QStringLiteral("confirm:%1:%2").arg(key, args.join(QLatin1Char('|')));
        return ConfirmAnswer;
    }
    void Warn(const QString& key, const QStringList& args) override
    {
        Calls << QStringLiteral("warn:%1").arg(key) + (args.isEmpty() ? QString() : QStringLiteral(":given"));
    }
    void RunPageScript(const QString& code) override { Calls << QStringLiteral("script:") + code; }
    void SongQueued() override { Calls << QStringLiteral("queued"); }
    void ShowKeyword(const QString& keyword) override { Calls << QStringLiteral("keyword:") + keyword; }
};

} // namespace

class TestPageRouter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString())); }
    void cleanupTestCase() { m_fixture.Stop(); }

    void play()
    {
        TDownloadSession session({});
        TArchiveKeeper archive(session);
        TRecordingPageWindow window;
        TPageRouter router(session, archive, window, m_messages, m_strings);
        TRecordingPreviewPlayer player;
        TUrlInfo song = TFrontEndFixture::Link(m_fixture.ShortSongs().first(), 4);
        song.Action = UA_PLAY;
        song.Title = QStringLiteral("Rock &amp; Roll");

        // No player yet: the page is still marked, nothing else happens.
        QVERIFY(router.DispatchUrlInfo(song));
        QCOMPARE(window.Calls, QStringList{QStringLiteral("script:ShowIcon(4);")});

        router.SetPreviewPlayer(&player);
        window.Calls.clear();
        QVERIFY(router.DispatchUrlInfo(song));
        QCOMPARE(player.Calls,
                 (QStringList{"SetFlashVar(callbackvar,Stop,)", "SetFlashVar(callbackvar,Title,Rock & Roll)",
                              "SetFlashVar(callbackvar,Wait,)", "GetFlv(" + song.Id + ")"}));
        QCOMPARE(window.Calls, QStringList{QStringLiteral("script:ShowIcon(4);")});
        QCOMPARE(session.CurrentInfo().URLInfo, song);
        router.SetRepeatMode(2);
        QCOMPARE(player.Calls.last(), QStringLiteral("SetRepeatMode(2)"));
    }

    void noActionAndSearchesWithoutPages_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no action") << int(UA_NONE) << false << QStringList();
        QTest::newRow("another page") << int(UA_FLIPPAGE) << true << QStringList();
        QTest::newRow("a search") << int(UA_SEARCH) << true << QStringList{"keyword:love"};
    }
    void noActionAndSearchesWithoutPages()
    {
        QFETCH(int, action);
        QFETCH(bool, handled);
        QFETCH(QStringList, calls);
        TDownloadSession session({});
        TArchiveKeeper archive(session);
        TRecordingPageWindow window;
        TPageRouter router(session, archive, window, m_messages, m_strings);
        session.CurrentInfo().Keyword = QStringLiteral("love");
        TUrlInfo info;
        info.Action = EURLACTION(action);
        info.Page = 2;
        QCOMPARE(router.DispatchUrlInfo(info), handled);
        QCOMPARE(window.Calls, calls);
        QCOMPARE(router.DoSearch(QStringLiteral("love"), 1), false);
        QVERIFY(!router.SearchContext());
    }

    // Once the window placed its pages, a search and a page number fill them
    // with the site's answer; taken back, they hear of no further search.
    void searchesFillPlacedPages_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("page");
        QTest::newRow("a search") << int(UA_SEARCH) << 1;
        QTest::newRow("another page") << int(UA_FLIPPAGE) << 2;
    }
    void searchesFillPlacedPages()
    {
        QFETCH(int, action);
        QFETCH(int, page);
        TDownloadSession session({});
        TArchiveKeeper archive(session);
        TRecordingPageWindow window;
        TPageRouter router(session, archive, window, m_messages, m_strings);
        TRecordingView view;
        TRecordingKeywordBox box;
        TVideoSearch search(session.CurrentInfo(), view, m_strings,
                            IncludeBackslash(qEnvironmentVariable("TW_BIN_DIR")));
        TSearchHistory history;
        router.SetSearchPages(&view, &search, &box, &history);
        session.CurrentInfo().Keyword = QStringLiteral("love");
        TUrlInfo info;
        info.Action = EURLACTION(action);
        info.Page = page;

        QVERIFY(router.DispatchUrlInfo(info));
        QCOMPARE(view.Loading, 1);
        QCOMPARE(view.Active, QList<TCenterPage>{TCenterPage::Result});
        QCOMPARE(box.Text, QStringLiteral("love"));
        QCOMPARE(history.LoadKeywords(), QStringList{QStringLiteral("love")});
        QCOMPARE(session.CurrentInfo().Page, page);
        QTRY_COMPARE_WITH_TIMEOUT(view.ResultPages.size(), 1, 10000);
        // The page's first song is the site's first "love" song of that page.
        QList<TSiteSim::TSong> love;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (QString(song.Title + QLatin1Char(' ') + song.Artist)
                    .contains(QLatin1String("love"), Qt::CaseInsensitive))
                love.append(song);
        }
        QVERIFY(love.size() > 10);
        const QString& html = view.ResultPages.first();
        QVERIFY2(html.contains(love[(page - 1) * 10].Id), qPrintable(love[(page - 1) * 10].Id));
        // The other page's first song is not on this one.
        QVERIFY(!html.contains(love[page == 1 ? 10 : 0].Id));
        QCOMPARE(m_messages.Keys, QStringList());

        router.SetSearchPages(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(!router.DoSearch(QStringLiteral("love"), 1));
        QCOMPARE(view.Loading, 1);
        history.ClearKeyword();
    }

    // The archive's question comes before the dialog; No, Cancel or a damaged
    // archive each end the way the user chose, and only OK adds a task.
    void download_data()
    {
        QTest::addColumn<QString>("archive"); // the archive's text; empty: archive off
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("tasks");
        QTest::newRow("not archived, OK")
            << "" << true << true << QStringList{"dialog:%1", "script:ShowDIcon(3);", "queued"} << 1;
        QTest::newRow("not archived, Cancel") << "" << true << false << QStringList{"dialog:%1"} << 0;
        QTest::newRow("archived, asked, No")
            << "%1\t/music/Earlier.mp3\n"
            << false << true << QStringList{"confirm:MsgBox.AlreadyDownloaded:/music/Earlier.mp3"} << 0;
        QTest::newRow("archived, asked, Yes")
            << "%1\t/music/Earlier.mp3\n"
            << true << true
            << QStringList{"confirm:MsgBox.AlreadyDownloaded:/music/Earlier.mp3", "dialog:%1",
                           "script:ShowDIcon(3);", "queued"}
            << 1;
        QTest::newRow("damaged archive: told, then the dialog")
            << "this is not an id\n"
            << true << false << QStringList{"warn:MsgBox.ArchiveDamaged:given", "dialog:%1"} << 0;
    }
    void download()
    {
        QFETCH(QString, archive);
        QFETCH(bool, confirm);
        QFETCH(bool, ok);
        QFETCH(QStringList, calls);
        QFETCH(int, tasks);
        const TSiteSim::TSong song = m_fixture.ShortSongs().first();
        TKTSettings* settings = GetSettings();
        const QString file = m_fixture.Env().Root() + QStringLiteral("/archive.txt");
        settings->SetSetting(AppKey::ArchiveEnabled, !archive.isEmpty());
        settings->SetSettingstring(AppKey::ArchiveFile, file);
        QFile::remove(file);
        if (!archive.isEmpty())
            HermeticEnv::WriteFile(file, archive.arg(song.Id).toUtf8());

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TArchiveKeeper keeper(session);
        TRecordingPageWindow window;
        window.ConfirmAnswer = confirm;
        if (ok) {
            TSongRequest request;
            request.Title = QStringLiteral("Routed");
            request.SavePath = m_fixture.MusicDir() + QStringLiteral("/Routed.mp3");
            window.Request = request;
        }
        TPageRouter router(session, keeper, window, m_messages, m_strings);
        TUrlInfo info = TFrontEndFixture::Link(song, 3);
        info.Action = UA_DOWNLOAD;
        QVERIFY(router.DispatchUrlInfo(info));
        for (QString& call : calls)
            call = call.arg(song.Id);
        QCOMPARE(window.Calls, calls);
        QCOMPARE(session.TaskCount(), tasks);
        if (tasks > 0)
            QCOMPARE(session.TaskSong(0).Song.Title, QStringLiteral("Routed"));
        session.Shutdown();
        settings->SetSetting(AppKey::ArchiveEnabled, false);
    }

    // A result's Download hands the dialog the song's artist and title as the
    // site's title reads ("Artist: Title"), a title of no such form whole.
    void downloadNamesTheSong_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::newRow("colon form") << "path breakers"
                                    << "AC/DC"
                                    << "Who? Me* Back\\Slash Love";
        QTest::newRow("plain title") << "morning light"
                                     << ""
                                     << "Morning Light";
    }
    void downloadNamesTheSong()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TArchiveKeeper keeper(session);
        TRecordingPageWindow window;
        TPageRouter router(session, keeper, window, m_messages, m_strings);
        TRecordingView view;
        TRecordingKeywordBox box;
        TVideoSearch search(session.CurrentInfo(), view, m_strings,
                            IncludeBackslash(qEnvironmentVariable("TW_BIN_DIR")));
        TSearchHistory history;
        router.SetSearchPages(&view, &search, &box, &history);
        QVERIFY(router.DoSearch(keyword, 1));
        QTRY_COMPARE_WITH_TIMEOUT(view.ResultPages.size(), 1, 10000);
        const QList<TUrlInfo> songs = SongsOfResultList(*search.SearchResult(), keyword);
        QVERIFY(!songs.isEmpty());
        // The row's Download link as the result page writes it.
        const TPageCommand command = ParsePageCommand(
            QStringLiteral("xmd:ACTION=Download&ID=%1&TITLE=%2&LONG=4&PID=0")
                .arg(search.SearchResult()->Value(QStringLiteral("ID0")),
                     EncodeTitleForLink(search.SearchResult()->Value(QStringLiteral("TITLE0")))),
            session.CurrentInfo());
        const TUrlInfo link = command.Info;
        router.Download(link);
        QCOMPARE(window.DialogInfo.Id, link.Id);
        QCOMPARE(window.DialogInfo.Artist, artist);
        QCOMPARE(DecodeSongTitle(window.DialogInfo.Title), title);
        // The batch's songs are named alike.
        QCOMPARE(songs.first().Artist, artist);
        QCOMPARE(DecodeSongTitle(songs.first().Title), title);
        session.Shutdown();
    }

    // "Download all" of a list (the site's feed through the real extractor):
    // the dialog offers numbers, on; the tasks carry n/N in the list's order
    // and the list's name as album, or none when the box is cleared. A
    // search's page is no list.
    void listBatchNumbersItsTracks_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<std::optional<bool>>("numbers");
        QTest::newRow("list, numbers left on") << true << std::optional<bool>();
        QTest::newRow("list, numbers cleared") << true << std::optional<bool>(false);
        QTest::newRow("search page") << false << std::optional<bool>(true);
    }
    void listBatchNumbersItsTracks()
    {
        QFETCH(bool, feed);
        QFETCH(std::optional<bool>, numbers);
        const QString genre = QStringLiteral("world");
        int length = 0;
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            length += song.Genre == genre && !song.Large ? 1 : 0;
        QVERIFY(length >= 3);
        const QString folder = m_fixture.Env().Root() + QStringLiteral("/list-") + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(folder));
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TArchiveKeeper keeper(session);
        TRecordingPageWindow window;
        window.BatchFolder = folder;
        window.BatchTrackNumbers = numbers;
        TPageRouter router(session, keeper, window, m_messages, m_strings);
        TRecordingView view;
        TRecordingKeywordBox box;
        TVideoSearch search(session.CurrentInfo(), view, m_strings,
                            IncludeBackslash(qEnvironmentVariable("TW_BIN_DIR")));
        TSearchHistory history;
        router.SetSearchPages(&view, &search, &box, &history);
        const QString keyword =
            feed ? m_fixture.Site().Url(QStringLiteral("/feed?genre=") + genre) : QStringLiteral("love");
        session.CurrentInfo().Keyword = keyword;
        QVERIFY(router.DoSearch(keyword, 1));
        QTRY_COMPARE_WITH_TIMEOUT(view.ResultPages.size(), 1, 60000);
        router.DownloadAll();
        QCOMPARE(window.BatchIsList, feed);
        QCOMPARE(window.BatchNumbered, feed);
        QCOMPARE(window.BatchListTitle, feed ? QStringLiteral("Top songs: ") + genre : QString());
        const bool numbered = feed && numbers.value_or(true);
        QCOMPARE(session.TaskCount(), feed ? length : 10);
        for (int i = 0; i < session.TaskCount(); ++i) {
            const TUrlInfo song = session.TaskSong(i).Song;
            QCOMPARE(song.Track, numbered ? i + 1 : 0);
            QCOMPARE(song.TrackCount, numbered ? length : 0);
            QCOMPARE(song.Album, numbered ? QStringLiteral("Top songs: ") + genre : QString());
        }
        session.Shutdown();
    }

    // "Download all" on the first page of "love": ten songs of the demo site,
    // three of them in the archive. The archive's question comes once; No
    // leaves those three out (their earlier files keep their places in the
    // playlist), Yes downloads all ten, Cancel in the dialog adds nothing.
    // That the songs are then saved and the list plays is tst_SavedBatch's.
    void downloadAll_data()
    {
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("tasks");
        QTest::newRow("archived ones left out, the rest saved") << false << true << 7;
        QTest::newRow("archived ones again") << true << true << 10;
        QTest::newRow("dialog cancelled") << true << false << 0;
    }
    void downloadAll()
    {
        QFETCH(bool, again);
        QFETCH(bool, ok);
        QFETCH(int, tasks);
        const QString folder = m_fixture.Env().Root() + QStringLiteral("/all-") + QTest::currentDataTag();
        const QString earlier = folder + QStringLiteral("/earlier");
        QVERIFY(QDir().mkpath(earlier));
        TKTSettings* settings = GetSettings();
        const QString archiveFile = folder + QStringLiteral("/archive.txt");
        settings->SetSetting(AppKey::ArchiveEnabled, true);
        settings->SetSettingstring(AppKey::ArchiveFile, archiveFile);
        const QList<TSiteSim::TSong> page = LoveSongs().mid(0, 10);
        QCOMPARE(page.size(), 10);
        // Songs 2, 5 and 8 were saved before.
        QHash<QString, QString> archived;
        QByteArray archive;
        for (int i : {1, 4, 7}) {
            const QString file = earlier + QStringLiteral("/earlier%1.mp3").arg(i);
            HermeticEnv::WriteFile(file, "saved before");
            archived.insert(page[i].Id, file);
            archive += page[i].Id.toUtf8() + '\t' + file.toUtf8() + '\n';
        }
        HermeticEnv::WriteFile(archiveFile, archive);

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TArchiveKeeper keeper(session);
        TBatchPlaylists playlists(session, folder + QStringLiteral("/batches.sav"));
        TRecordingPageWindow window;
        window.ConfirmAnswer = again;
        window.BatchFolder = ok ? folder : QString();
        TPageRouter router(session, keeper, window, m_messages, m_strings);
        router.SetPlaylists(&playlists);
        TRecordingView view;
        TRecordingKeywordBox box;
        TVideoSearch search(session.CurrentInfo(), view, m_strings,
                            IncludeBackslash(qEnvironmentVariable("TW_BIN_DIR")));
        TSearchHistory history;
        router.SetSearchPages(&view, &search, &box, &history);
        QVERIFY(router.DoSearch(QStringLiteral("love"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(view.ResultPages.size(), 1, 10000);

        TPageCommand command =
            ParsePageCommand(QStringLiteral("xmd:ACTION=DownloadAll"), session.CurrentInfo());
        QCOMPARE(command.Kind, TPageCommandKind::DownloadAll);
        router.DownloadAll();
        const QStringList asked = window.Calls.filter(QStringLiteral("confirm:"));
        QCOMPARE(asked, QStringList{QStringLiteral("confirm:MsgBox.BatchAlreadyDownloaded:3|10")});
        QCOMPARE(window.Calls.filter(QStringLiteral("batch:")),
                 QStringList{QStringLiteral("batch:%1").arg(again ? 10 : 7)});
        QCOMPARE(session.TaskCount(), tasks);
        QCOMPARE(window.Calls.filter(QStringLiteral("ShowDIcon")).size(), tasks);
        // The tasks are the page's songs in its order, saved into the chosen folder.
        QStringList wanted;
        for (const TSiteSim::TSong& song : page) {
            if (again || !archived.contains(song.Id))
                wanted.append(song.Id);
        }
        for (int i = 0; i < tasks; ++i) {
            QCOMPARE(session.TaskSong(i).Song.Id, wanted[i]);
            QCOMPARE(QFileInfo(session.TaskSong(i).Song.SavePath).absolutePath(), folder);
        }
        if (tasks == 0) {
            QCOMPARE(playlists.Count(), 0);
            session.Shutdown();
            return;
        }
        // The list holds the page's ten songs in its order: the tasks' files, and the earlier
        // files of songs left out, which are in it at once.
        const QString list = folder + QStringLiteral("/love.m3u8");
        QCOMPARE(playlists.Count(), 1);
        const QList<TPlaylistEntry> entries = playlists.Entries(list);
        QCOMPARE(entries.size(), 10);
        QStringList written{QStringLiteral("#EXTM3U")};
        for (int i = 0, task = 0; i < 10; ++i) {
            const bool earlierFile = !again && archived.contains(page[i].Id);
            const QString path = earlierFile ? archived[page[i].Id] : session.TaskSong(task++).Song.SavePath;
            QCOMPARE(entries[i].SavePath, path);
            QCOMPARE(entries[i].Seconds, page[i].Seconds);
            QCOMPARE(entries[i].Saved, earlierFile);
            if (earlierFile)
                written << QStringLiteral("#EXTINF:%1,").arg(page[i].Seconds) + entries[i].Name
                        << QDir(folder).relativeFilePath(path);
        }
        QCOMPARE(QFile::exists(list), !again);
        if (!again)
            QCOMPARE(QString::fromUtf8(HermeticEnv::ReadFile(list)).split('\n', Qt::SkipEmptyParts), written);
        session.Shutdown();
        settings->SetSetting(AppKey::ArchiveEnabled, false);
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
    TFrontEndFixture m_fixture;
    TRecordingMessages m_messages;
    TBuiltInAppStrings m_strings;
};

QTEST_GUILESS_MAIN(TestPageRouter)
#include "tst_PageRouter.moc"
