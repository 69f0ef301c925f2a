// Songs from any address, through the real yt-dlp against a real
// tunewell-sitesim on loopback: a pasted song page becomes a result page and
// then a tagged MP3 with the page's title and picture; a feed lists its
// entries; a search runs through the extractor's template; an expired media
// address is resolved again by the extractor and continued with a range; an
// extractor that is missing, hangs or answers garbage fails the song with a
// reason that says so.
#include "AppStrings.h"
#include "BrowseInterfaces.h"
#include "BrowseSettingKeys.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "ExtractorAnswer.h"
#include "ExtractorAnswerCache.h"
#include "ExtractorPages.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"
#include "TagLibReader.h"
#include "VideoSearch.h"
#include "uMDDef.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// In milliseconds, so three minutes for each wait. It is only an upper limit: the QTRY waits below
// return as soon as their condition holds.
constexpr int kSongTimeout = 180000;

// Stands in for the window and keeps only the finished result pages. ShowSearch tells that a
// search has ended by Pages growing, so the loading and category calls can be dropped without a
// trace.
class TPages : public ICenterPages
{
public:
    QStringList Pages;
    void ShowLoading() override {}
    void ShowResultHtml(const QString& html) override { Pages.append(html); }
    void ShowCategoryLoading() override {}
    void ShowCategoryHtml(const QString&) override {}
    void SetActivePage(TCenterPage) override {}
};

class TStrings : public IAppStrings
{
public:
    QString GetAppString(const QString& key) const override
    {
        // Only the result template's path is answered; every other key gives a null string. The
        // path names the file that initTestCase copies below the program folder, so the two must
        // change together.
        return key == QLatin1String("Tpl.ResultFile") ? QStringLiteral("res/result_en.html") : QString();
    }
};

// Rows of a result page: the Download links' ID parameters, decoded.
QStringList DownloadIds(const QString& html)
{
    QStringList ids;
    static const QRegularExpression link(QStringLiteral("xmd:ACTION=Download&amp;ID=([^&]*)&amp;"));
    for (auto it = link.globalMatch(html); it.hasNext();)
        ids.append(QUrl::fromPercentEncoding(it.next().captured(1).toUtf8()));
    return ids;
}

} // namespace

class TestExtractorSongs : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;
    QString m_music;
    TCurrentInfo m_info;
    TPages m_pages;
    TStrings m_strings;

    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = m_env.Root() + QLatin1Char('/') + name;
        HermeticEnv::WriteFile(path, "#!/bin/sh\n" + body);
        // WriteFile alone gives no promise of an executable file, and the script is started by its
        // path, so the owner's execute bit is set here.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The result page for a keyword or an address, as the window would get it.
    QString ShowSearch(TVideoSearch& search, const QString& keyword, int page = 1)
    {
        // m_pages keeps the pages of earlier searches and earlier tests, so a new page is
        // recognised by the count rising, not by the list being non-empty.
        const int before = m_pages.Pages.size();
        search.ShowSearch(keyword, page);
        // On a timeout the QTRY macro records the failure and executes a plain return, which would
        // not compile in a function returning QString. The lambda gives it a void function to
        // leave, and the next line then hands the caller an empty string instead of a stale page.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_pages.Pages.size() > before, kSongTimeout); }();
        return m_pages.Pages.size() > before ? m_pages.Pages.last() : QString();
    }

    // Hands entry i of the search's result list to the session as a result
    // page's Download link would.
    int DownloadEntry(TDownloadSession& session, const TVideoSearch& search, int i, const QString& folder)
    {
        const TNameValueList& list = *search.SearchResult();
        const QString n = QString::number(i);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = list.Value(QStringLiteral("ID") + n);
        info.Title = list.Value(QStringLiteral("TITLE") + n);
        info.Long = 15;
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(folder);
        dialog.SetBitrateIndex(0);
        dialog.SetInfo(info);
        dialog.SetArtist(list.Value(QStringLiteral("ARTIST") + n));
        TTaskId task;
        session.Download(info, dialog.Request(), &task);
        const int index = session.TaskRow(task);
        return index;
    }

    QString NewFolder(const QString& name)
    {
        const QString folder = m_music + QLatin1Char('/') + name;
        // mkpath also succeeds when the folder is already there, which extractorFailures needs: it
        // asks for the same folder once per data row.
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "yt-dlp is not installed (scripts/setup installs it)");
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_site.WriteProgramConstants(m_env.ProgramDir()));
        HermeticEnv::WriteFile(m_env.ProgramDir() + QStringLiteral("/res/result_en.html"),
                               HermeticEnv::ReadFile(qEnvironmentVariable("TW_SOURCE_DIR") +
                                                     QStringLiteral("/data/res/result_en.html")));
        InitSettings(QString(), m_env.ProgramDir());
        m_music = m_env.Root() + QStringLiteral("/music");
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large)
                m_songs.append(song);
        }
        QVERIFY(!m_songs.isEmpty());
        QVERIFY(m_info.GetMDInfo());
    }

    void cleanupTestCase() { FreeSettings(); }

    // Each case starts as a new program does: no answer kept from the one before.
    void init()
    {
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        TExtractorAnswerCache::Shared().Clear();
    }

    // Paste a song page, download it: an MP3 with the page's title and picture.
    void pastedSongPageBecomesATaggedMp3()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const QString address = m_site.Url(QStringLiteral("/v/") + song.Id);
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        const QString html = ShowSearch(search, address);
        // The row's ID is the page address, not the media address found behind it. That is what
        // the session receives, so it has to resolve the page itself when the download starts.
        QCOMPARE(DownloadIds(html), QStringList{address});
        QVERIFY(html.contains(song.Title.toHtmlEscaped()));
        QCOMPARE(search.SearchResult()->Value(QStringLiteral("TITLE0")), song.Title);

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        // The spy is connected before the download starts, so the signal cannot slip by unseen.
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = DownloadEntry(session, search, 0, NewFolder(QStringLiteral("pasted")));
        QVERIFY(index >= 0);
        // Waiting for either outcome lets a failed song end the wait at once, and the next check
        // then prints its reason rather than a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        const QString mp3 = tagged.first().first().toString();
        const TTagLibView tags = ReadWithTagLib(mp3);
        // The tag is expected to hold at most 30 characters of the title: of a 34-character title
        // the last four are missing, while a shorter one is compared whole.
        QCOMPARE(tags.V2Title, song.Title.left(30));
        QCOMPARE(tags.V2Artist, song.Artist);
        QCOMPARE(tags.V2Pictures, 1);
        // In ID3v2, picture type 3 is the front cover. The next check looks only at the two bytes
        // that open a JPEG, not at the whole picture.
        QCOMPARE(tags.V2PictureType, 3);
        QVERIFY(tags.V2Picture.startsWith("\xFF\xD8"));
        // The site's media and its picture went out, nothing of the site's own resolver.
        QVERIFY(m_site.Stat(QStringLiteral("requests")) >= 1);
        // The extractor's headers went with the media request.
        QVERIFY(
            !session.Task(index)->Settings().ExtraHeaders.filter(QStringLiteral("User-Agent: ")).isEmpty());
        QCOMPARE(session.Task(index)->Comment().Value(QStringLiteral("Thumbnail")),
                 m_site.Url(QStringLiteral("/vi/") + song.Id + QStringLiteral("/default.jpg")));
        session.Shutdown();
        // The list file is still there after Shutdown, so it is removed only then; otherwise this
        // song would stay in the list for a later session.
        QFile::remove(session.TaskListFileName());
    }

    // A feed of song pages: one row per entry, each a page address.
    void feedListsOneRowPerEntry()
    {
        const QString genre = m_songs.first().Genre;
        QStringList expected;
        for (const TSiteSim::TSong& song : m_songs) {
            if (song.Genre == genre)
                expected.append(m_site.Url(QStringLiteral("/v/") + song.Id));
        }
        // With a single match the feed could not be told from a lone song page, so at least two
        // are required. The comparison below also covers order: rows must follow the catalogue,
        // cut to the first page.
        QVERIFY(expected.size() >= 2);
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        const QString html = ShowSearch(search, m_site.Url(QStringLiteral("/feed?genre=") + genre));
        QCOMPARE(DownloadIds(html), expected.mid(0, KExtractorPageSize));
    }

    // An extractor that ignores --playlist-items answers the whole list for
    // every page: each page shows its own slice, and the last links no further.
    void wholeListAnswerGivesThePageSlice_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("first page") << 1 << 1 << KExtractorPageSize;
        QTest::newRow("second page") << 2 << KExtractorPageSize + 1 << KExtractorPageSize;
        QTest::newRow("last page, partly filled") << 3 << 2 * KExtractorPageSize + 1 << 5;
        QTest::newRow("past the end") << 4 << 0 << 0;
    }
    void wholeListAnswerGivesThePageSlice()
    {
        QFETCH(int, page);
        QFETCH(int, first);
        QFETCH(int, count);
        const int total = 2 * KExtractorPageSize + 5;
        const QString program = Script(QStringLiteral("extractor-whole-list.sh"),
                                       "printf '{\"_type\": \"playlist\", \"entries\": ['\n"
                                       "i=1; while [ $i -le " +
                                           QByteArray::number(total) +
                                           " ]; do [ $i -gt 1 ] && printf ','; "
                                           "printf '{\"id\": \"e%d\", \"url\": "
                                           "\"http://list.example/v/e%d\", \"title\": \"E%d\"}' $i $i $i; "
                                           "i=$((i+1)); done\nprintf ']}\\n'\n");
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, program);
        auto restore =
            qScopeGuard([] { GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, QString()); });
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        const QString html = ShowSearch(search, QStringLiteral("http://list.example/all"), page);
        QStringList expected;
        for (int i = first; i < first + count; ++i)
            expected.append(QStringLiteral("http://list.example/v/e%1").arg(i));
        QCOMPARE(DownloadIds(html), expected);
        // A full page links the next one; a partly filled one is the last.
        QCOMPARE(search.SearchResult()->Value(QStringLiteral("PAGE%1").arg(page)).isEmpty(),
                 count < KExtractorPageSize);
    }

    // "SearchProvider" extractor with an http template: the same result page,
    // a page link further while the page is full.
    void searchThroughTheExtractor()
    {
        GetSettings()->SetSettingstring(BrowseKey::SearchProvider, QStringLiteral("extractor"));
        GetSettings()->SetSettingstring(BrowseKey::ExtractorSearchTemplate,
                                        m_site.Url(QStringLiteral("/feed?q={keyword}")));
        // A failing check returns from the test at once, so the reset sits in a guard. Without it,
        // the later tests would run with this provider and template.
        auto restore = qScopeGuard([] {
            GetSettings()->SetSettingstring(BrowseKey::SearchProvider, QString());
            GetSettings()->SetSettingstring(BrowseKey::ExtractorSearchTemplate, QString());
        });
        int loves = 0;
        // Counts over the whole catalogue, not m_songs, because the feed may also list the large
        // songs that initTestCase left out.
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue())
            loves += song.Title.contains(QLatin1String("love"), Qt::CaseInsensitive) ? 1 : 0;
        QVERIFY(loves > 0);
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        const QString html = ShowSearch(search, QStringLiteral("love"));
        const QStringList ids = DownloadIds(html);
        QCOMPARE(ids.size(), std::min(loves, KExtractorPageSize));
        for (const QString& id : ids)
            QVERIFY2(id.startsWith(m_site.Url(QStringLiteral("/v/"))), qPrintable(id));
        // The link to a next page depends only on this page being full. Were the page size 10,
        // nine matches would give no link, but exactly ten would give one even though nothing
        // follows.
        QCOMPARE(search.SearchResult()->Value(QStringLiteral("PAGE1")).isEmpty(), loves < KExtractorPageSize);
        // A word nothing has: an empty page, not an error.
        const QString none = ShowSearch(search, QStringLiteral("zzqqxx"));
        QVERIFY(DownloadIds(none).isEmpty());
        QVERIFY(!none.contains(QLatin1String("id=\"retry\"")));
    }

    // Paused, the media address expired: the extractor resolves the page
    // again and the download goes on with a range request.
    void expiredAddressIsResolvedAgain()
    {
        const TSiteSim::TSong* song = nullptr;
        for (const TSiteSim::TSong& s : m_songs) {
            // Two minutes or more gives a file big enough to be paused halfway. The pointer stays
            // valid because m_songs is not changed after initTestCase.
            if (s.Seconds >= 120) {
                song = &s;
                break;
            }
        }
        QVERIFY(song);
        const QString address = m_site.Url(QStringLiteral("/v/") + song->Id);
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        ShowSearch(search, address);
        QCOMPARE(search.SearchResult()->Value(QStringLiteral("ID0")), address);

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        session.SetMaxTasks(1);
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        m_site.Get(QStringLiteral("/admin/media?expire=use&rate=400000"));
        const int index = DownloadEntry(session, search, 0, NewFolder(QStringLiteral("expired")));
        QVERIFY(index >= 0);
        // Total must be known first: with both values still 0, the half-way test 0 * 2 >= 0 would
        // hold and the pause would come before any data. With 3,000,000 of 6,000,000 bytes read,
        // the condition is met.
        QTRY_VERIFY_WITH_TIMEOUT(session.Progress(index).Total > 0 &&
                                     session.Progress(index).Readed * 2 >= session.Progress(index).Total,
                                 kSongTimeout);
        QVERIFY(session.PauseTask(index));
        m_site.Get(QStringLiteral("/admin/media?rate=0"));
        QVERIFY(session.ResumeTask(index));
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        // A tagged song alone would not prove the point, as an undisturbed download ends the same
        // way. These two counts show that an expired address was really met and that a range was
        // really requested.
        QVERIFY(m_site.Stat(QStringLiteral("expired")) > 0);
        QVERIFY(m_site.Stat(QStringLiteral("ranges")) > 0);
        // The media file is gone once its MP3 is tagged; the worker's length
        // check already failed any song whose file missed bytes.
        QVERIFY(!QFile::exists(session.Task(index)->FileName()));
        const qint64 size = session.Task(index)->StreamSize();
        QVERIFY(size > 0);
        // Tells continuing from starting over. For a file of 4,000,000 bytes the limit is
        // 4,400,000; fetching it anew after the pause at half would send at least 6,000,000. The
        // spare tenth allows for bytes sent but not kept when the download paused.
        QVERIFY2(m_site.Stat(QStringLiteral("bytes")) < size * 11 / 10,
                 qPrintable(m_site.Get(QStringLiteral("/admin/stats"))));
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // An extractor whose answer names the song (a music catalogue's track,
    // artist, album and year): the tags take them where the dialog left
    // the field empty; what the user typed stays.
    void answerFieldsFillEmptyTags_data()
    {
        QTest::addColumn<QString>("typedArtist");
        QTest::addColumn<QString>("artist");
        QTest::newRow("artist left empty") << ""
                                           << "Catalogue Artist, Guest";
        QTest::newRow("artist typed") << "Typed Artist"
                                      << "Typed Artist";
    }
    void answerFieldsFillEmptyTags()
    {
        QFETCH(QString, typedArtist);
        QFETCH(QString, artist);
        // The real extractor, its answer given the fields a music site's extractor adds.
        const QString program = Script(QStringLiteral("catalogue-extractor.sh"),
                                       "yt-dlp \"$@\" | python3 -c 'import json, sys\n"
                                       "d = json.load(sys.stdin)\n"
                                       "d.update(artists=[\"Catalogue Artist\", \"Guest\"], "
                                       "album=\"Catalogue Album\", release_year=2019)\n"
                                       "print(json.dumps(d))'\n");
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, program);
        auto restore =
            qScopeGuard([] { GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, QString()); });
        const TSiteSim::TSong& song = m_songs.first();
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = m_site.Url(QStringLiteral("/v/") + song.Id);
        info.Title = QStringLiteral("Typed Title");
        info.Long = 3;
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(NewFolder(QStringLiteral("catalogue-") + QTest::currentDataTag()));
        dialog.SetBitrateIndex(0);
        dialog.SetInfo(info);
        dialog.SetArtist(typedArtist);
        TTaskId task;
        session.Download(info, dialog.Request(), &task);
        const int index = session.TaskRow(task);
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        const TTagLibView tags = ReadWithTagLib(tagged.first().first().toString());
        QCOMPARE(tags.V2Title, QStringLiteral("Typed Title"));
        QCOMPARE(tags.V2Artist, artist);
        QCOMPARE(tags.V2Album, QStringLiteral("Catalogue Album"));
        QCOMPARE(tags.V2Year, QStringLiteral("2019"));
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // An extractor that cannot be used fails the song, and says why.
    void extractorFailures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: a command that does not exist
        QTest::addColumn<int>("timeLimit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << 0 << "apt install yt-dlp";
        // exec replaces the shell with sleep, so ending the started process ends the sleep too,
        // instead of leaving a child behind for five minutes. The 2 in the expected reason is this
        // row's time limit.
        QTest::newRow("hangs") << QByteArray("exec sleep 300\n") << 2 << "gave no answer within 2 s";
        // The answer breaks off inside its second key, so it is no valid JSON even though a
        // complete url stands before the break.
        QTest::newRow("broken answer")
            << QByteArray("printf '{\"url\": \"http://127.0.0.1:1/x\", \"tit'\n") << 0 << "not JSON";
        // Well-formed JSON this time: the song has to fail on the address's scheme, not on
        // parsing.
        QTest::newRow("a local file as media")
            << QByteArray("printf '{\"title\": \"x\", \"url\": \"file:///etc/passwd\"}'\n") << 0
            << "not http or https";
        // The text goes to the error stream with a failing exit code, and the extractor's own
        // words must turn up in the song's reason.
        QTest::newRow("its own error")
            << QByteArray("echo 'ERROR: [generic] Unable to download webpage' >&2\nexit 1\n") << 0
            << "Unable to download webpage";
    }

    void extractorFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, timeLimit);
        QFETCH(QString, reason);
        const QString program =
            script.isEmpty()
                ? QStringLiteral("tunewell-no-such-extractor")
                : Script(QStringLiteral("extractor-%1.sh").arg(QTest::currentDataTag()).replace(' ', '-'),
                         script);
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, program);
        GetSettings()->SetSetting(FetchKey::ExtractorTimeLimit, timeLimit);
        auto restore = qScopeGuard([] {
            GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, QString());
            GetSettings()->SetSettingstring(FetchKey::ExtractorTimeLimit.Name, QString());
        });
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = m_site.Url(QStringLiteral("/v/") + m_songs.first().Id);
        info.Title = QStringLiteral("Some song");
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(NewFolder(QStringLiteral("failures")));
        dialog.SetInfo(info);
        TTaskId task;
        session.Download(info, dialog.Request(), &task);
        const int index = session.TaskRow(task);
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(session.Task(index)->DownloadState() == KFailed, kSongTimeout);
        QVERIFY2(session.Task(index)->FailReason().contains(reason),
                 qPrintable(session.Task(index)->FailReason()));
        QCOMPARE(m_site.Stat(QStringLiteral("requests")), 0); // nothing was fetched from the answer
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // Thousands of dropped links are more than one program's arguments may
    // hold: they go in several runs, and the page lists every one in order.
    void manyLinksGoInSeveralRuns()
    {
        const QString runs = m_env.Root() + QStringLiteral("/runs.txt");
        const QString program =
            Script(QStringLiteral("many-links.sh"),
                   "echo $# >> '" + runs.toUtf8() +
                       "'\n"
                       "while [ \"$1\" != -- ]; do shift; done; shift\n"
                       "for a; do printf '{\"title\": \"t\", \"webpage_url\": \"%s\"}\\n' "
                       "\"$a\"; done\n");
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, program);
        auto restore =
            qScopeGuard([] { GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, QString()); });
        // About 2.6 MB of addresses, past the system's limit for one program.
        QStringList links;
        const QString padding(80, QLatin1Char('p'));
        for (int i = 0; i < 26000; ++i)
            links.append(QStringLiteral("http://links.example/v/%1-%2").arg(padding).arg(i));
        TVideoSearch search(m_info, m_pages, m_strings, m_env.ProgramDir());
        const QString html = ShowSearch(search, links.join(QLatin1Char(' ')));
        QCOMPARE(DownloadIds(html), links);
        const QStringList counts =
            QString::fromUtf8(HermeticEnv::ReadFile(runs)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(counts.size() > 1);
        for (const QString& count : counts)
            QVERIFY2(count.toInt() <= KMaxAddressesPerRun + 10, qPrintable(count));
    }

    // What may be taken as an address: pasted text, dropped links.
    void linkInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("one address") << " http://video.example/v/a \n"
                                     << QStringList{"http://video.example/v/a"} << QStringList{};
        QTest::newRow("one a line, blank lines skipped")
            << "https://a.example/1\n\n  http://b.example/2\r\n"
            << QStringList{"https://a.example/1", "http://b.example/2"} << QStringList{};
        // The second line contains a web address but starts with a dash. It must be refused whole,
        // not searched for an address inside.
        QTest::newRow("an option is no address") << "--exec=rm -rf ~\n-http://a.example/" << QStringList{}
                                                 << QStringList{"--exec=rm -rf ~", "-http://a.example/"};
        // Refused lines do not spoil the rest: the good address after them is still accepted, and
        // the refused ones are reported in their original order.
        QTest::newRow("script and local files are refused")
            << "javascript:alert(document.cookie)\nfile:///etc/passwd\nhttp://ok.example/v"
            << QStringList{"http://ok.example/v"}
            << QStringList{"javascript:alert(document.cookie)", "file:///etc/passwd"};
    }

    void linkInput()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, refused);
        const TLinkList links = ParseLinks(text);
        QCOMPARE(links.Accepted, accepted);
        QCOMPARE(links.Refused, refused);
    }
};

// Provides an event loop without a GUI, which the signals and timed waits need. The .moc include
// has to follow, since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExtractorSongs)
#include "tst_ExtractorSongs.moc"
