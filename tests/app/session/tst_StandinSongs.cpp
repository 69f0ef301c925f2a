// Songs of the real site as a current extractor describes them, through the
// stand-in extractor (tests/support/standin-extractor.py) and tunewell-sitesim's
// real-site-shaped media service: the media come in parts of the answer's
// size with the answer's header and cookie, not before the answer's time, and
// make a whole MP3; an address guarded by the bot check fails in plain words,
// and with a browser chosen only that address is asked again with the
// browser's cookies. No cookie value lands in anything the program writes.
#include "CookieOffer.h"
#include "DownloadItem.h"
#include "DownloadSession.h"
#include "ExtractorAnswerCache.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"
#include "YoutubeFLVGet.h"
#include "uMDDef.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int kSongTimeout = 180000;

QString WatchAddress(const QString& id)
{
    return QStringLiteral("https://www.youtube.com/watch?v=") + id;
}

double ProbeSeconds(const QString& file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(60000))
        return -1;
    bool ok = false;
    const double seconds = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace

class TestStandinSongs : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    QList<TSiteSim::TSong> m_songs;
    QString m_siteLog;
    QString m_callLog;
    QString m_debugLog;

    // The extractor's calls since the log had `from` lines, as argument lists.
    QList<QStringList> Calls(qsizetype from = 0) const
    {
        QList<QStringList> calls;
        const QList<QByteArray> lines = HermeticEnv::ReadFile(m_callLog).split('\n');
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            QStringList call;
            for (const QJsonValue& v : QJsonDocument::fromJson(lines[i]).array())
                call.append(v.toString());
            calls.append(call);
        }
        return calls;
    }
    qsizetype CallCount() const { return Calls().size(); }

    int Download(TDownloadSession& session, const TSiteSim::TSong& song, const QString& folder)
    {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = WatchAddress(song.Id);
        info.Title = song.Title;
        info.Long = song.Seconds;
        TPrepareDownloadModel dialog;
        const QString saveTo = m_env.Root() + QStringLiteral("/music/") + folder;
        QDir().mkpath(saveTo);
        dialog.SetSaveTo(saveTo);
        dialog.SetBitrateIndex(0);
        dialog.SetInfo(info);
        dialog.SetArtist(song.Artist);
        TTaskId task;
        session.Download(info, dialog.Request(), &task);
        const int index = session.TaskRow(task);
        return index;
    }

    static QString CookieOf(const QString& id)
    {
        return QString::fromLatin1(QCryptographicHash::hash(QByteArray(QByteArray("rspass:") + id.toUtf8()),
                                                            QCryptographicHash::Sha256)
                                       .toHex()
                                       .left(24));
    }

    // Every file below the folder that holds the text.
    static QStringList FilesHolding(const QString& folder, const QString& text)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (HermeticEnv::ReadFile(path).contains(text.toUtf8()))
                found.append(path);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // The site's log is the site's, outside the program's folders.
        m_siteLog = m_env.Root() + QStringLiteral("/../") + QFileInfo(m_env.Root()).fileName() +
                    QStringLiteral("-site.log");
        m_site.SetRequestLog(m_siteLog);
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(m_site.WriteProgramConstants(m_env.ProgramDir()));
        InitSettings(QString(), m_env.ProgramDir());
        m_callLog = m_env.Root() + QStringLiteral("/../") + QFileInfo(m_env.Root()).fileName() +
                    QStringLiteral("-calls.log");
        qputenv("TW_STANDIN_SITE", m_site.Url().toUtf8());
        qputenv("TW_STANDIN_LOG", QFile::encodeName(m_callLog));
        qputenv("TW_STANDIN_CHUNK", "20000");
        const QString standin =
            qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/support/standin-extractor.py");
        QVERIFY(QFileInfo(standin).isExecutable());
        GetSettings()->SetSettingstring(FetchKey::ExtractorCommand, standin);
        m_debugLog = m_env.Home() + QStringLiteral("/debug.log");
        KTDebugLog::SetFileName(m_debugLog);
        KTDebugLog::SetActive(true);
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds >= 4 && song.Seconds < 60)
                m_songs.append(song);
        }
        QVERIFY(m_songs.size() >= 3);
    }

    void cleanupTestCase()
    {
        KTDebugLog::SetActive(false);
        FreeSettings();
        QFile::remove(m_siteLog);
        QFile::remove(m_callLog);
    }

    void init()
    {
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        // Each case starts as a new program does: no answer kept from the one before.
        TExtractorAnswerCache::Shared().Clear();
        qunsetenv("TW_STANDIN_BOTCHECK");
        qunsetenv("TW_STANDIN_AVAILABLE_IN");
        GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, QString());
    }

    // A song saved end to end: the media in parts of the answer's size, each
    // with the answer's header and cookie, after the answer's wait, into an
    // MP3 as long as the song.
    void songInPartsAfterTheWait()
    {
        const TSiteSim::TSong& song = m_songs.first();
        // Long enough that a loaded machine still gets the answer before the time it names.
        qputenv("TW_STANDIN_AVAILABLE_IN", "5");
        const qsizetype logStart = HermeticEnv::ReadFile(m_siteLog).size();
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = Download(session, song, QStringLiteral("parts"));
        QVERIFY(index >= 0);
        // The row waits with the time the answer named.
        QTRY_VERIFY_WITH_TIMEOUT(session.Task(index)->StartsAt() > 0 || tagged.size() == 1, kSongTimeout);
        QVERIFY(session.Task(index)->StartsAt() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        const QString mp3 = tagged.first().first().toString();
        const double seconds = ProbeSeconds(mp3);
        QVERIFY2(std::abs(seconds - song.Seconds) < 0.5, qPrintable(QString::number(seconds)));

        // The site refuses media asked for before their time (403), so a
        // finished song means the wait was kept; none was refused.
        const QString log = QString::fromUtf8(HermeticEnv::ReadFile(m_siteLog).mid(logStart));
        QVERIFY2(!log.contains(QRegularExpression(QStringLiteral("/rs/videoplayback\\S* 403"))),
                 qPrintable(log));
        static const QRegularExpression part(
            QStringLiteral("/rs/videoplayback\\S* 206 range=bytes=(\\d+)-(\\d+) "
                           "headers=(\\S+) cookie=(\\S+)"));
        int parts = 0;
        for (auto it = part.globalMatch(log); it.hasNext(); ++parts) {
            const QRegularExpressionMatch m = it.next();
            QVERIFY2(m.captured(2).toLongLong() - m.captured(1).toLongLong() + 1 <= 20000,
                     qPrintable(m.captured(0)));
            QVERIFY2(m.captured(3).split(QLatin1Char(',')).contains(QLatin1String("X-Media-Client")),
                     qPrintable(m.captured(0)));
            QCOMPARE(m.captured(4), QStringLiteral("matched"));
        }
        const qint64 size = session.Task(index)->StreamSize();
        QVERIFY(size > 20000);
        QCOMPARE(qint64(parts), (size + 19999) / 20000);
        session.Shutdown();
        // Nothing the program wrote holds the cookie.
        const QString cookie = CookieOf(song.Id);
        QCOMPARE(FilesHolding(m_env.Root(), cookie), QStringList());
        QVERIFY(QFileInfo::exists(session.TaskListFileName()));
        QVERIFY(QFileInfo(m_debugLog).size() > 0);
        QVERIFY(!HermeticEnv::ReadFile(session.TaskListFileName()).contains(cookie.toUtf8()));
        QVERIFY(!HermeticEnv::ReadFile(m_debugLog).contains(cookie.toUtf8()));
        QFile::remove(session.TaskListFileName());
    }

    // Paused until the media address expired (the real site then answers
    // 403): the song's address is resolved again, with new cookies, and the
    // song goes on from its kept bytes, still in parts, with none refused.
    void pausedPastTheAddressTime()
    {
        const TSiteSim::TSong& song = m_songs.first();
        // Room for the first part on a loaded machine before the address expires.
        qputenv("TW_STANDIN_EXPIRE_IN", "4");
        auto restore = qScopeGuard([] { qunsetenv("TW_STANDIN_EXPIRE_IN"); });
        m_site.Get(QStringLiteral("/admin/media?rate=20000"));
        const qsizetype logStart = HermeticEnv::ReadFile(m_siteLog).size();
        const qsizetype callsBefore = CallCount();
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = Download(session, song, QStringLiteral("expired"));
        QTRY_VERIFY_WITH_TIMEOUT(session.Progress(index).Readed > 20000, kSongTimeout);
        QVERIFY(session.PauseTask(index));
        const qint64 kept = QFileInfo(session.Task(index)->FileName()).size();
        QVERIFY(kept > 0 && kept < session.Task(index)->StreamSize());
        // Past the address's time (whole seconds, so a little more than four).
        const qint64 until = QDateTime::currentSecsSinceEpoch() + 6;
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > until, 10000);
        m_site.Get(QStringLiteral("/admin/media?rate=0"));
        QVERIFY(session.ResumeTask(index));
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        const QString log = QString::fromUtf8(HermeticEnv::ReadFile(m_siteLog).mid(logStart));
        QVERIFY2(log.contains(QStringLiteral(" 206 range=bytes=%1-").arg(kept)), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("cookie=wrong")) &&
                     !log.contains(QStringLiteral("cookie=missing")),
                 qPrintable(log));
        int resolutions = 0;
        for (const QStringList& call : Calls(callsBefore))
            resolutions += call.last() == WatchAddress(song.Id) ? 1 : 0;
        QCOMPARE(resolutions, 2);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // Play, then Download of the same song: the player's resolution serves the
    // download, so the extractor runs once; a new program (a cleared cache)
    // asks again.
    void playThenDownloadAsksOnce()
    {
        const TSiteSim::TSong& song = m_songs.first();
        const qsizetype before = CallCount();
        TYoutubeFLVGet player;
        QString media;
        player.OnURIGot = [&media](const QString& url, int) { media = url; };
        player.SetYoutubeID(WatchAddress(song.Id));
        player.Get();
        QTRY_VERIFY_WITH_TIMEOUT(!media.isEmpty(), kSongTimeout);
        QCOMPARE(CallCount() - before, 1);

        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int index = Download(session, song, QStringLiteral("played"));
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 1 || session.Task(index)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 1, qPrintable(session.Task(index)->FailReason()));
        QCOMPARE(CallCount() - before, 1);

        TExtractorAnswerCache::Shared().Clear();
        media.clear();
        player.Get();
        QTRY_VERIFY_WITH_TIMEOUT(!media.isEmpty(), kSongTimeout);
        QCOMPARE(CallCount() - before, 2);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }

    // The bot check: in plain words; with a browser chosen, the guarded
    // address alone is asked again with its cookies, and the song is saved.
    void botCheckThenCookies()
    {
        const TSiteSim::TSong& guarded = m_songs.at(1);
        const TSiteSim::TSong& open = m_songs.at(2);
        qputenv("TW_STANDIN_BOTCHECK", guarded.Id.toUtf8());
        TDownloadSession session({});
        QVERIFY(session.LoadSearchInfo());
        QSignalSpy tagged(&session, &TDownloadSession::SongTagged);
        const int failing = Download(session, guarded, QStringLiteral("bot"));
        QTRY_VERIFY_WITH_TIMEOUT(session.Task(failing)->DownloadState() == KFailed || tagged.size() == 1,
                                 kSongTimeout);
        QCOMPARE(session.Task(failing)->DownloadState(), KFailed);
        QCOMPARE(session.Task(failing)->FailTrouble(), EExtractorTrouble::KBotCheck);
        QVERIFY2(session.Task(failing)->FailReason().contains(QLatin1String("not a bot")),
                 qPrintable(session.Task(failing)->FailReason()));
        QVERIFY2(session.Task(failing)->FailReason().contains(QLatin1String("cookies of a browser")),
                 qPrintable(session.Task(failing)->FailReason()));

        // Offered once, while no browser is chosen; a browser that is none changes nothing.
        TCookieOffer offer;
        QVERIFY(offer.Wanted(session.Task(failing)->FailTrouble()));
        QVERIFY(!offer.Wanted(EExtractorTrouble::KNoConnection));
        QCOMPARE(TCookieOffer::Accept(session, QStringLiteral("--exec=touch")), 0);
        QCOMPARE(session.Task(failing)->DownloadState(), KFailed);
        const qsizetype before = CallCount();
        const int other = Download(session, open, QStringLiteral("bot"));
        QCOMPARE(TCookieOffer::Accept(session, QStringLiteral("firefox:default")), 1);
        QCOMPARE(GetSettings()->GetSettingString(FetchKey::ExtractorCookiesFromBrowser),
                 QStringLiteral("firefox:default"));
        offer.Made();
        GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, QString());
        QVERIFY(!offer.Wanted(EExtractorTrouble::KBotCheck)); // once a run
        GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser,
                                        QStringLiteral("firefox:default"));
        QTRY_VERIFY_WITH_TIMEOUT(tagged.size() == 2 || session.Task(failing)->DownloadState() == KFailed ||
                                     session.Task(other)->DownloadState() == KFailed,
                                 kSongTimeout);
        QVERIFY2(tagged.size() == 2, qPrintable(session.Task(failing)->FailReason() + QLatin1Char('/') +
                                                session.Task(other)->FailReason()));
        // Each address was asked without cookies first; only the guarded one again with them.
        int withCookies = 0;
        for (const QStringList& call : Calls(before)) {
            const qsizetype at = call.indexOf(QStringLiteral("--cookies-from-browser"));
            if (at < 0)
                continue;
            ++withCookies;
            QCOMPARE(call.value(at + 1), QStringLiteral("firefox:default"));
            QCOMPARE(call.last(), WatchAddress(guarded.Id));
        }
        QCOMPARE(withCookies, 1);
        session.Shutdown();
        QFile::remove(session.TaskListFileName());
    }
};

QTEST_GUILESS_MAIN(TestStandinSongs)
#include "tst_StandinSongs.moc"
