// Tasks, the download worker and the scheduler against a real tunewell-sitesim
// on loopback: the whole chain of a song task per resolver method, the task
// limit, failures, aborts and the site's faults.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "HermeticEnv.h"
#include "MultiDownloader.h"
#include "SingleDownloader.h"
#include "SiteSim.h"
#include "YoutubeFLVGet.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTest>

namespace {

constexpr int kEventTimeout = 30000;

// What the front end's handler loads into a task's resolver before each resolution.
struct TResolverConfig
{
    TYoutubeFLVGetMethod Method = KFromGetInfo;
    QString WatchQuery;    // put in front of "v=" of the watch page address
    QString GetVideoQuery; // put in front of "asv=3" of the token stream address
};

struct TEvent
{
    int Index;
    EDownloadState State;
};

// The scheduler as the front end drives it: resumed after every finished
// event and on every failed task; every event recorded in order.
class TRun
{
public:
    TRun(const TSiteSim& site, const QString& folder) : m_site(site), m_folder(folder)
    {
        md.OnBeforeFlvGet = [this](QObject* sender) {
            auto* g = qobject_cast<TYoutubeFLVGet*>(sender);
            QVERIFY(g != nullptr);
            g->SetMethod(Config.Method);
            g->SetYoutubeWatchURI(
                m_site.Url(QStringLiteral("/watch?") + Config.WatchQuery + QStringLiteral("v=")));
            g->SetYoutubeGetInfoURI(m_site.Url(QStringLiteral("/get_video_info?&video_id=")));
            g->SetYoutubeGetVideoURI(m_site.Url(QStringLiteral("/get_video?") + Config.GetVideoQuery +
                                                QStringLiteral("asv=3&video_id=")));
            ++Resolutions;
        };
        md.OnStateChanged = [this](QObject* sender, int index, EDownloadState state) {
            QCOMPARE(sender, static_cast<QObject*>(md.DownloadList()));
            Events.append({index, state});
            int active = 0;
            for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
                const EDownloadState s = md.DownloadList()->GetItem(i)->DownloadState();
                active += s != KReady && s != KFinished && s != KFailed && s != KAbort ? 1 : 0;
            }
            MaxActive = std::max(MaxActive, active);
            if (state == KFailed)
                md.Resume();
        };
        md.OnFinishedEvent = [this](QObject*, int index, const QString& fileName, const QString& text,
                                    qint64 length) {
            Finished.append(
                {index, fileName, text, length, md.DownloadList()->GetItem(index)->DownloadState()});
            md.Resume();
        };
        md.OnProgress = [this](QObject*, int index, qint64 total, qint64 readed) {
            Progress.append({index, total, readed});
        };
    }

    int Add(const QString& id)
    {
        const bool added = md.Append(m_site.Url(QStringLiteral("/download_task?v=")) + id, FileOf(id), true,
                                     KYouTube, QString());
        return added ? md.DownloadList()->ItemCount() - 1 : -1;
    }
    QString FileOf(const QString& id) const
    {
        return m_folder + QLatin1Char('/') + id + QStringLiteral(".mtd");
    }
    TDownloadItem* Item(int index) { return md.DownloadList()->GetItem(index); }
    EDownloadState State(int index) { return Item(index)->DownloadState(); }
    QList<EDownloadState> StatesOf(int index) const
    {
        QList<EDownloadState> states;
        for (const TEvent& e : Events) {
            if (e.Index == index)
                states << e.State;
        }
        return states;
    }
    bool AllSettled()
    {
        for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
            if (State(i) != KFinished && State(i) != KFailed)
                return false;
        }
        return true;
    }

    struct TFinished
    {
        int Index;
        QString FileName;
        QString Text;
        qint64 Length;
        EDownloadState StateThen;
    };
    struct TProgress
    {
        int Index;
        qint64 Total;
        qint64 Readed;
    };

    TMultiDownloader md;
    TResolverConfig Config;
    QList<TEvent> Events;
    QList<TFinished> Finished;
    QList<TProgress> Progress;
    int MaxActive = 0;
    int Resolutions = 0;

private:
    const TSiteSim& m_site;
    QString m_folder;
};

} // namespace

class TestMultiDownloader : public QObject
{
    Q_OBJECT

    std::unique_ptr<HermeticEnv> m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs; // small songs only
    QHash<QString, QByteArray> m_media;
    int m_folderCount = 0;

    QString NewFolder() { return m_env->Root() + QStringLiteral("/dl%1").arg(++m_folderCount); }

    // The song's media as the site serves it, fetched by the fetcher.
    QByteArray Media(const QString& id)
    {
        if (m_media.contains(id))
            return m_media.value(id);
        TSingleDownloader sd;
        sd.SetWaitThread(true);
        sd.SetURL(m_site.Url(QStringLiteral("/media/")) + id);
        const QString file = m_env->Root() + QStringLiteral("/media-") + id;
        sd.SetFileName(file);
        sd.GetFile();
        m_media.insert(id, HermeticEnv::ReadFile(file));
        return m_media.value(id);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<HermeticEnv>();
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        for (const TSiteSim::TSong& s : TSiteSim::Catalogue()) {
            if (!s.Large && s.Seconds <= 10)
                m_songs << s;
        }
        QVERIFY(m_songs.size() >= 8);
        QVERIFY(!Media(m_songs.first().Id).isEmpty());
    }

    // First address -> identifier -> resolver -> media file, for each method and the fallback.
    void wholeChain_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("watchQuery");
        QTest::newRow("video information") << int(KFromGetInfo) << "";
        QTest::newRow("watch page token") << int(KFromWatch) << "";
        QTest::newRow("watch page without token, fallback") << int(KFromWatch) << "token=none&";
        QTest::newRow("stream map") << int(KFromWatch2) << "maps=stream&";
        QTest::newRow("encoded map") << int(KFromWatch2) << "maps=encoded&";
    }
    void wholeChain()
    {
        QFETCH(int, method);
        QFETCH(QString, watchQuery);
        TRun run(m_site, NewFolder());
        run.Config = {TYoutubeFLVGetMethod(method), watchQuery, QString()};
        const QString id = m_songs.at(1).Id;
        QCOMPARE(run.Add(id), 0);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.StatesOf(0), (QList<EDownloadState>{KBeforeConnecting, KDownloading, KBeforeConnecting,
                                                         KDownloading, KFinished}));
        QCOMPARE(run.Resolutions, 1);
        const QByteArray media = Media(id);
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(id)), media);
        QCOMPARE(run.Finished.size(), 1);
        QCOMPARE(run.Finished[0].FileName, run.FileOf(id));
        QCOMPARE(run.Finished[0].Length, qint64(media.size()));
        QCOMPARE(run.Finished[0].StateThen, KDownloading); // raised before the task is finished
        // No progress of the textual first step reaches the list's owner; the last report is complete.
        QVERIFY(!run.Progress.isEmpty());
        for (const auto& p : run.Progress)
            QCOMPARE(p.Total, qint64(media.size()));
        QCOMPARE(run.Progress.last().Readed, qint64(media.size()));
        QCOMPARE(run.Item(0)->ProgressPercent(), 100);
    }

    // The redirect themes besides the resolver: a fixed second address, and one the owner computes.
    void directAndCustomRedirects()
    {
        const QString id = m_songs.at(2).Id;
        TRun run(m_site, NewFolder());
        QVERIFY(run.md.Append(m_site.Url(QStringLiteral("/download_task?v=")) + id, run.FileOf(id), true,
                              KDirect, m_site.Url(QStringLiteral("/media/")) + id));
        QString seenContent;
        run.md.OnRedirectEvent = [&](QObject*, const QString& content, QString& url, TRedirOptions& options) {
            seenContent = content;
            url = m_site.Url(QStringLiteral("/download_task?v=")) + id;
            options = {true, KYouTube, QString()};
        };
        QVERIFY(run.md.Append(m_site.Url(QStringLiteral("/download_task?v=custom")),
                              run.FileOf(QStringLiteral("c")), true, KCustom, QString()));
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFinished);
        QCOMPARE(run.State(1), KFinished);
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(id)), Media(id));
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(QStringLiteral("c"))), Media(id));
        QVERIFY(seenContent.contains(QLatin1String("video_id=custom")));
    }

    // Eight ready tasks under a limit of five: five start, each finish starts the next.
    void eightTasksUnderFive()
    {
        TRun run(m_site, NewFolder());
        run.Config.GetVideoQuery = QStringLiteral("fault=drip&piece=8192&delay=20&");
        for (int i = 0; i < 8; ++i)
            QCOMPARE(run.Add(m_songs.at(i).Id), i);
        QCOMPARE(run.md.MaxTasks(), 5);
        run.md.Resume();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(run.State(i), i < 5 ? KBeforeConnecting : KReady);
        QVERIFY(run.md.IsDownloading());
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), 60000);
        QCOMPARE(run.MaxActive, 5);
        // The k-th task to finish comes before the (5+k)-th task's start.
        int finished = 0;
        QList<int> startedAfter; // finishes seen when tasks 5..7 started
        for (const TEvent& e : run.Events) {
            if (e.State == KFinished)
                ++finished;
            if (e.Index >= 5 && e.State == KBeforeConnecting && startedAfter.size() < e.Index - 4)
                startedAfter << finished;
        }
        QCOMPARE(startedAfter, (QList<int>{1, 2, 3}));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(run.State(i), KFinished);
            QCOMPARE(HermeticEnv::ReadFile(run.FileOf(m_songs.at(i).Id)), Media(m_songs.at(i).Id));
        }
        QVERIFY(!run.md.IsDownloading());
        QCOMPARE(run.md.UnfinishedTasksCount(), 0);
    }

    // Lowering the limit while five tasks run sends the third to fifth back to ready, whole.
    void lowerLimitWhileRunning()
    {
        TRun run(m_site, NewFolder());
        run.Config.GetVideoQuery = QStringLiteral("fault=drip&piece=2048&delay=30&");
        for (int i = 0; i < 5; ++i)
            run.Add(m_songs.at(i).Id);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.StatesOf(4).contains(KDownloading), kEventTimeout);
        run.md.SetMaxTasks(2);
        const qsizetype before = run.Events.size();
        run.md.Resume();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(run.State(i) == KReady, i >= 2);
        for (qsizetype k = before; k < run.Events.size(); ++k) {
            QVERIFY(run.Events[k].Index >= 2);
            QCOMPARE(run.Events[k].State, KReady); // a reset shows no abort
        }
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(run.Item(i)->URL(), run.Item(i)->URLOrg());
            QCOMPARE(run.Item(i)->RedirectOptions(), run.Item(i)->OrgRedirectOptions());
        }
        // The two left run to the end, then the others start from their first address.
        run.Config.GetVideoQuery.clear();
        run.md.SetMaxTasks(5);
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), 60000);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(HermeticEnv::ReadFile(run.FileOf(m_songs.at(i).Id)), Media(m_songs.at(i).Id));
        QVERIFY(run.MaxActive <= 5);
    }

    // A task that fails frees its slot for the next ready one.
    void failedTaskFreesSlot()
    {
        TRun run(m_site, NewFolder());
        run.md.SetMaxTasks(1);
        QCOMPARE(run.Add(QStringLiteral("NoSuchSong0")), 0);
        QCOMPARE(run.Add(m_songs.at(3).Id), 1);
        run.md.Resume();
        QCOMPARE(run.State(1), KReady);
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFailed);
        QCOMPARE(run.State(1), KFinished);
        QCOMPARE(run.StatesOf(0).last(), KFailed);
        // The second task started only after the first had failed.
        int failedAt = -1;
        int startedAt = -1;
        for (int k = 0; k < run.Events.size(); ++k) {
            if (run.Events[k].Index == 0 && run.Events[k].State == KFailed)
                failedAt = k;
            if (run.Events[k].Index == 1 && run.Events[k].State == KBeforeConnecting && startedAt < 0)
                startedAt = k;
        }
        QVERIFY(failedAt >= 0 && startedAt > failedAt);
    }

    // Abort while the media arrives: two events, first address back, partial file left;
    // started again it writes the file anew and finishes.
    void abortDuringMediaFetch()
    {
        TRun run(m_site, NewFolder());
        run.Config.GetVideoQuery = QStringLiteral("fault=drip&piece=1024&delay=100&");
        const QString id = m_songs.at(4).Id;
        run.Add(id);
        run.md.Resume();
        const QList<EDownloadState> mediaStarted{KBeforeConnecting, KDownloading, KBeforeConnecting,
                                                 KDownloading};
        QTRY_VERIFY_WITH_TIMEOUT(run.StatesOf(0) == mediaStarted && QFileInfo(run.FileOf(id)).size() > 0,
                                 kEventTimeout);
        const QString firstAddress = run.Item(0)->URLOrg();
        QVERIFY(run.Item(0)->URL() != firstAddress); // the media address
        const qsizetype before = run.Events.size();
        run.md.StopAll();
        QCOMPARE(run.Events.size(), before + 2);
        QCOMPARE(run.Events[before].State, KAbort);
        QCOMPARE(run.Events[before + 1].State, KReady);
        QCOMPARE(run.Item(0)->URL(), firstAddress);
        QCOMPARE(run.Item(0)->RedirectOptions(), run.Item(0)->OrgRedirectOptions());
        QVERIFY(run.Item(0)->RedirectOptions().YesINeedRedirect);
        QVERIFY(!run.md.IsDownloading());
        QTest::qWait(500);
        QCOMPARE(run.Events.size(), before + 2); // the stopped worker says nothing more
        const qint64 partial = QFileInfo(run.FileOf(id)).size();
        QVERIFY(partial > 0 && partial < Media(id).size());

        run.Config.GetVideoQuery.clear();
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFinished);
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(id)), Media(id));
    }

    // Abort or reset while the resolver works: the resolution is dropped and the task starts over whole.
    void stopDuringResolution_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("abort") << true;
        QTest::newRow("reset") << false;
    }
    void stopDuringResolution()
    {
        QFETCH(bool, abort);
        TRun run(m_site, NewFolder());
        run.Config = {KFromWatch, QStringLiteral("fault=stall&delay=2000&"), QString()};
        const QString id = m_songs.at(5).Id;
        run.Add(id);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.Item(0)->Resolving(), kEventTimeout);
        const qsizetype before = run.Events.size();
        if (abort)
            run.Item(0)->Abort();
        else
            run.Item(0)->Reset();
        QCOMPARE(run.StatesOf(0).mid(before),
                 abort ? (QList<EDownloadState>{KAbort, KReady}) : (QList<EDownloadState>{KReady}));
        QVERIFY(!run.Item(0)->Resolving());
        QVERIFY(!run.Item(0)->FLVGet()->Busy());
        QCOMPARE(run.Item(0)->URL(), run.Item(0)->URLOrg());
        QVERIFY(run.Item(0)->RedirectOptions().YesINeedRedirect);
        QTest::qWait(2500); // the stalled watch page would have answered by now
        QCOMPARE(run.Events.size(), before + (abort ? 2 : 1));
        QCOMPARE(run.State(0), KReady);

        run.Config = {KFromGetInfo, QString(), QString()};
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFinished);
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(id)), Media(id));
    }

    // Each fault of the media server ends the task in KFailed, never as a finished file.
    void siteFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no Content-Length") << "fault=nolength&";
        QTest::newRow("short body") << "fault=short&";
        QTest::newRow("error status with a correct length") << "fault=error&status=404&";
        QTest::newRow("server error") << "fault=error&";
        QTest::newRow("connection reset") << "fault=reset&";
        QTest::newRow("empty answer") << "fault=zerolength&";
        QTest::newRow("chunked, cut before the last chunk") << "fault=chunkedcut&";
    }
    void siteFaults()
    {
        QFETCH(QString, fault);
        TRun run(m_site, NewFolder());
        run.Config.GetVideoQuery = fault;
        run.Add(m_songs.at(6).Id);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFailed);
        QVERIFY(run.Finished.isEmpty());
        QCOMPARE(run.StatesOf(0).last(), KFailed);
        QVERIFY(!run.StatesOf(0).contains(KFinished));
    }

    // Chunks that end with the last one are a whole song, as a length would be.
    void chunkedSongFinishes()
    {
        TRun run(m_site, NewFolder());
        run.Config.GetVideoQuery = QStringLiteral("fault=chunked&");
        const QString id = m_songs.at(6).Id;
        run.Add(id);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFinished);
        QCOMPARE(HermeticEnv::ReadFile(run.FileOf(id)), Media(id));
    }

    // A task asks exactly what a fetcher holding the same request settings asks:
    // every field reaches the task's worker, the POST body and its headers too.
    void taskSendsTheFetchersRequest()
    {
        const QString file = m_env->Root() + QStringLiteral("/upload.bin");
        HermeticEnv::WriteFile(file, QByteArray("\x00\x01part\r\n", 8));
        const TNameValueList files(QStringList{"f=" + file});
        TSingleDownloader sd;
        sd.SetURL(m_site.Url(QStringLiteral("/echo?from=both")));
        sd.SetAgent(QStringLiteral("Same-Agent/2"));
        sd.SetReferer(QStringLiteral("http://referrer.example/"));
        sd.SetUserName(QStringLiteral("carol"));
        sd.SetPassword(QStringLiteral("pw"));
        sd.SetUseCache(true);
        sd.SetAcceptTypes(QStringLiteral("text/plain"));
        QVERIFY(sd.SetUploadFiles(TNameValueList(QStringList{"k=v"}), &files));
        QString fetched;
        sd.OnDoneString = [&](QObject*, const QString& text) { fetched = text; };
        sd.SetWaitThread(true);
        sd.GetString();
        QVERIFY2(fetched.startsWith(QLatin1String("POST /echo?from=both\n")), qPrintable(fetched));

        TDownloadItem task;
        task.SetSettings(sd.Settings());
        QCOMPARE(task.Settings(), sd.Settings());
        QString asked;
        task.OnDoneString = [&](QObject*, const QString&, const QString& text) { asked = text; };
        task.StartString();
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), kEventTimeout);
        QCOMPARE(asked, fetched);
    }

    // The worker's log lines of one fetch, in order, ending with the task's own "Finished".
    void logLines()
    {
        struct TLog
        {
            QMutex Lock;
            QStringList Lines;
        };
        auto log = std::make_shared<TLog>();
        TRun run(m_site, NewFolder());
        run.md.OnLog = [log](const QString& line) {
            QMutexLocker locker(&log->Lock);
            log->Lines << line;
        };
        const QString id = m_songs.at(7).Id;
        run.Add(id);
        run.md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(run.AllSettled(), kEventTimeout);
        QCOMPARE(run.State(0), KFinished);
        const QString path = QStringLiteral("/download_task?v=") + id;
        const QStringList expected{QStringLiteral("ParseURL: ") + m_site.Url(path),
                                   QStringLiteral("ParseURL: 127.0.0.1"),
                                   QStringLiteral("ParseURL: ") + path,
                                   QStringLiteral("GET"),
                                   QStringLiteral("*/*"),
                                   QStringLiteral("==============HttpOpenRequest begin==============="),
                                   QStringLiteral("filename=") + path,
                                   QStringLiteral("Referer="),
                                   QStringLiteral("==============HttpOpenRequest end==============="),
                                   QStringLiteral("HttpOpenRequest ok!"),
                                   QStringLiteral("=======HttpQueryInfo begin========"),
                                   QStringLiteral("ok!"),
                                   QStringLiteral("=======HttpQueryInfo end========"),
                                   QStringLiteral("Finished")};
        QMutexLocker locker(&log->Lock);
        QCOMPARE(log->Lines.mid(0, expected.size()), expected);
        QCOMPARE(log->Lines.count(QStringLiteral("Finished")), 2); // the text step and the media step
    }

    // Destroying the scheduler with downloads in flight stops its workers at once.
    void destroyWhileRunning()
    {
        QStringList files;
        {
            TRun run(m_site, NewFolder());
            run.Config.GetVideoQuery = QStringLiteral("fault=drip&piece=512&delay=50&");
            for (int i = 0; i < 3; ++i) {
                run.Add(m_songs.at(i).Id);
                files << run.FileOf(m_songs.at(i).Id);
            }
            run.md.Resume();
            QTRY_VERIFY_WITH_TIMEOUT(run.StatesOf(2).count(KDownloading) == 2, kEventTimeout);
        }
        QList<qint64> sizes;
        for (const QString& f : files)
            sizes << QFileInfo(f).size();
        QTest::qWait(400);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(QFileInfo(files[i]).size(), sizes[i]); // nothing writes any more
    }
};

QTEST_GUILESS_MAIN(TestMultiDownloader)
#include "tst_MultiDownloader.moc"
