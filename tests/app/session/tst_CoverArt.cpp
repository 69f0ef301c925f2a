// Cover art end to end against a real site: the video's thumbnail fetched
// while the song converts and tagged as its front cover, cut to a square or
// kept whole; a missing or broken thumbnail, or covers turned off, give a
// song without a cover that still succeeds; a picture the dialog already
// fetched is used as it is. TagLib reads the result.
#include "AppSettingKeys.h"
#include "CoverFetch.h"
#include "CoverImage.h"
#include "DownloadHandoff.h"
#include "DownloadSession.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "SiteSim.h"
#include "TagLibReader.h"
#include "TempFolder.h"

#include <QBuffer>
#include <QImage>
#include <QScopeGuard>
#include <QtTest>

#include <functional>

namespace {

constexpr int kSongTimeout = 180000;

} // namespace

class TestCoverArt : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TSiteSim m_site;
    QString m_music;
    QList<TSiteSim::TSong> m_songs;
    int m_run = 0;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.Start(), qPrintable(m_site.ErrorString()));
        QVERIFY(
            m_site.Rebase(TSiteSim::DemoProfile()).contains(QStringLiteral("ThumbnailURL=") + m_site.Url()));
        QVERIFY(m_site.WriteProgramConstants(m_env.ProgramDir()));
        InitSettings(QString(), m_env.ProgramDir());
        m_music = m_env.Root() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(m_music));
        for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
            if (!song.Large && song.Seconds <= 240)
                m_songs.append(song);
        }
        QVERIFY(!m_songs.isEmpty());
    }

    void cleanupTestCase() { FreeSettings(); }

    void thumbnailAddress()
    {
        TKTSettings* settings = GetSettings();
        const QString shipped = settings->GetSettingString(AppKey::ThumbnailURL);
        QCOMPARE(TCoverFetch::ThumbnailAddress(QStringLiteral("abcDEF_-123")),
                 m_site.Url(QStringLiteral("/vi/abcDEF_-123/default.jpg")));
        // An identifier that would reach into the query or the path gets no address.
        QCOMPARE(TCoverFetch::ThumbnailAddress(QStringLiteral("a&b=c")), QString());
        QCOMPARE(TCoverFetch::ThumbnailAddress(QStringLiteral("../x")), QString());
        QCOMPARE(TCoverFetch::ThumbnailAddress(QString()), QString());
        settings->SetSettingstring(AppKey::ThumbnailURL, QStringLiteral("http://h/thumb?v="));
        QCOMPARE(TCoverFetch::ThumbnailAddress(QStringLiteral("xyz")),
                 QStringLiteral("http://h/thumb?v=xyz"));
        settings->SetSettingstring(AppKey::ThumbnailURL, shipped);
    }

    void songCover_data()
    {
        QTest::addColumn<QString>("coverArt");    // "" leaves the setting absent
        QTest::addColumn<QString>("coverSquare"); // the same
        QTest::addColumn<QString>("thumb");       // the site's switch
        QTest::addColumn<bool>("noCoverFlag");    // as tunewell-cli --no-cover
        QTest::addColumn<QSize>("picture");       // invalid: no cover
        QTest::addColumn<bool>("missingTold");
        QTest::newRow("defaults: a square from the centre") << ""
                                                            << ""
                                                            << "" << false << QSize(360, 360) << false;
        QTest::newRow("whole picture") << "1"
                                       << "0"
                                       << "" << false << QSize(480, 360) << false;
        QTest::newRow("missing thumbnail") << "1"
                                           << "1"
                                           << "missing" << false << QSize() << true;
        QTest::newRow("broken thumbnail") << "1"
                                          << "1"
                                          << "broken" << false << QSize() << true;
        QTest::newRow("thumbnail cut off") << "1"
                                           << "1"
                                           << "truncated" << false << QSize() << true;
        QTest::newRow("covers turned off") << "0"
                                           << "1"
                                           << "" << false << QSize() << false;
        QTest::newRow("turned off for the run") << "1"
                                                << "1"
                                                << "" << true << QSize() << false;
    }

    void songCover()
    {
        QFETCH(QString, coverArt);
        QFETCH(QString, coverSquare);
        QFETCH(QString, thumb);
        QFETCH(bool, noCoverFlag);
        QFETCH(QSize, picture);
        QFETCH(bool, missingTold);
        TKTSettings* settings = GetSettings();
        const QString shipped = settings->GetSettingString(AppKey::ThumbnailURL);
        settings->SetSettingstring(AppKey::CoverArt.Name, coverArt);
        settings->SetSettingstring(AppKey::CoverSquare.Name, coverSquare);
        if (!thumb.isEmpty())
            settings->SetSettingstring(AppKey::ThumbnailURL, shipped + QStringLiteral("?thumb=") + thumb);

        QStringList messages;
        TDownloadSession session([&messages](const QString& key) { messages.append(key); });
        session.SetCoverArtDisabled(noCoverFlag);
        QStringList tagged, failed, missing;
        connect(&session, &TDownloadSession::SongTagged, this, [&](const QString& p) { tagged << p; });
        connect(&session, &TDownloadSession::ConversionFailed, this, [&](const QString& p) { failed << p; });
        connect(&session, &TDownloadSession::TaggingFailed, this, [&](const QString& p) { failed << p; });
        connect(&session, &TDownloadSession::CoverMissing, this,
                [&](const QString& p, TTaskId, const QString&) { missing << p; });
        QVERIFY(session.LoadSearchInfo());

        const TSiteSim::TSong& song = m_songs[m_run++ % m_songs.size()];
        const TUrlInfo handed =
            Download(session, song.Id, PercentEncode(QStringLiteral("Cover %1").arg(m_run)), 5, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!tagged.isEmpty() || !failed.isEmpty(), kSongTimeout);
        QCOMPARE(failed, QStringList());
        QCOMPARE(tagged, QStringList{handed.SavePath});
        QCOMPARE(missing.isEmpty(), !missingTold);
        session.Shutdown();
        settings->SetSettingstring(AppKey::ThumbnailURL, shipped);

        const TTagLibView tags = ReadWithTagLib(handed.SavePath);
        QCOMPARE(tags.V2Title, QStringLiteral("Cover %1").arg(m_run));
        if (!picture.isValid()) {
            QCOMPARE(tags.V2Pictures, 0);
            return;
        }
        QCOMPARE(tags.V2Pictures, 1);
        QCOMPARE(tags.V2PictureType, 3);
        QCOMPARE(tags.V2PictureMime, QStringLiteral("image/jpeg"));
        QVERIFY(tags.V2Picture.startsWith("\xFF\xD8"));
        const QImage image = QImage::fromData(tags.V2Picture, "JPEG");
        QCOMPARE(image.size(), picture);
        // The site paints red bands beside the centre square: the square has none.
        const QColor left = image.pixelColor(2, image.height() / 2);
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
        if (picture.width() == picture.height())
            QVERIFY2(left.blue() > 200 && left.red() < 60, qPrintable(left.name()));
        else
            QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
    }

    // A thumbnail larger than a cover may be is stopped as soon as its length
    // or its bytes tell, not downloaded first and refused after.
    void hugeThumbnailStoppedEarly_data()
    {
        QTest::addColumn<QString>("thumb");
        QTest::newRow("length announced") << "huge";
        QTest::newRow("chunks without a length") << "hugechunked";
    }
    void hugeThumbnailStoppedEarly()
    {
        QFETCH(QString, thumb);
        TKTSettings* settings = GetSettings();
        const QString shipped = settings->GetSettingString(AppKey::ThumbnailURL);
        settings->SetSettingstring(AppKey::ThumbnailURL, shipped + QStringLiteral("?thumb=") + thumb);
        m_site.Get(QStringLiteral("/admin/media?reset=1"));
        TCoverFetch fetch;
        QSignalSpy finished(&fetch, &TCoverFetch::Finished);
        fetch.Start(m_songs.first().Id, true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kSongTimeout);
        settings->SetSettingstring(AppKey::ThumbnailURL, shipped);
        QVERIFY(fetch.Cover().isEmpty());
        QVERIFY2(fetch.FailReason().contains(
                     QStringLiteral("larger than the limit of %1 bytes").arg(KMaxThumbnailBytes)),
                 qPrintable(fetch.FailReason()));
        // Whatever the socket buffers took, far from the 64 MiB were made.
        const qint64 sent = m_site.Stat(QStringLiteral("generated"));
        QVERIFY2(sent < 32LL << 20, qPrintable(QString::number(sent)));
    }

    // A thumbnail that does not come holds the tags back, but an exit does
    // not wait for it: the song is tagged without a cover. Until it is
    // tagged, nothing is at the song's name (a kill then leaves no untagged
    // song to be saved again), only a temporary of the program's naming; and
    // the thumbnail's temporary is in the downloads' folder, where the next
    // start's clean-up finds it. The exit leaves neither.
    void stalledThumbnailAtExit()
    {
        const auto restore = StallThumbnails();
        TDownloadSession session({});
        QStringList tagged;
        connect(&session, &TDownloadSession::SongTagged, this, [&](const QString& p) { tagged << p; });
        QVERIFY(session.LoadSearchInfo());
        const TUrlInfo handed = Download(session, m_songs.first().Id, QStringLiteral("Stalled"), 3, 0);
        QTRY_VERIFY_WITH_TIMEOUT(session.IsWaitingForCover(handed.SavePath), kSongTimeout);
        QVERIFY(tagged.isEmpty());
        const QString name = QFileInfo(handed.SavePath).fileName();
        const QStringList waiting = QDir(m_music).entryList({name + QLatin1Char('*')}, QDir::Files);
        QCOMPARE(waiting.size(), 1);
        QVERIFY2(TempNames::IsOwnName(waiting.first(), {TempNames::KPart}), qPrintable(waiting.first()));
        const QStringList covers = QDir(GetTempFolder()).entryList({QStringLiteral("cover.*")}, QDir::Files);
        QCOMPARE(covers.size(), 1);
        QVERIFY2(TempNames::IsOwnName(covers.first(), {TempNames::KMedia}), qPrintable(covers.first()));
        session.Shutdown();
        QCOMPARE(tagged, QStringList{handed.SavePath});
        QCOMPARE(QDir(m_music).entryList({name + QLatin1Char('*')}, QDir::Files), QStringList{name});
        QTRY_COMPARE_WITH_TIMEOUT(QDir(GetTempFolder()).entryList(QDir::Files), QStringList(), kSongTimeout);
        const TTagLibView tags = ReadWithTagLib(handed.SavePath);
        QCOMPARE(tags.V2Title, QStringLiteral("Stalled"));
        QCOMPARE(tags.V2Pictures, 0);
    }

    // A thumbnail that is late does not hold the song back: once the grace
    // time is over, the song is tagged without a cover and the reason told.
    void lateThumbnailGivenUp()
    {
        const auto restore = StallThumbnails();
        TDownloadSession session({});
        session.SetCoverGraceMs(300);
        QStringList tagged;
        QStringList missing;
        connect(&session, &TDownloadSession::SongTagged, this, [&](const QString& p) { tagged << p; });
        connect(&session, &TDownloadSession::CoverMissing, this,
                [&](const QString&, TTaskId, const QString& why) { missing << why; });
        QVERIFY(session.LoadSearchInfo());
        const TUrlInfo handed = Download(session, m_songs.first().Id, QStringLiteral("Late"), 3, 0);
        QTRY_COMPARE_WITH_TIMEOUT(tagged, QStringList{handed.SavePath}, kSongTimeout);
        // Saved: its download's part goes, as does the cover's temporary.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(GetTempFolder()).entryList(QDir::Files), QStringList(), kSongTimeout);
        QCOMPARE(missing, QStringList{QStringLiteral("the thumbnail did not arrive in time")});
        QVERIFY(!session.IsWaitingForCover(handed.SavePath));
        const TTagLibView tags = ReadWithTagLib(handed.SavePath);
        QCOMPARE(tags.V2Title, QStringLiteral("Late"));
        QCOMPARE(tags.V2Pictures, 0);
        session.Shutdown();
    }

    // The picture the dialog already has travels with the request: the song is
    // tagged with it while the site's thumbnails never come, unless covers are off.
    void coverFromTheRequest_data()
    {
        QTest::addColumn<QString>("coverArt");
        QTest::addColumn<bool>("tagged");
        QTest::newRow("covers on") << "" << true;
        QTest::newRow("covers turned off meanwhile") << "0" << false;
    }
    void coverFromTheRequest()
    {
        QFETCH(QString, coverArt);
        QFETCH(bool, tagged);
        const auto restore = StallThumbnails();
        GetSettings()->SetSettingstring(AppKey::CoverArt.Name, coverArt);
        QImage given(40, 40, QImage::Format_RGB32);
        given.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(given.save(&buffer, "JPEG"));

        TDownloadSession session({});
        QStringList done;
        QStringList missing;
        connect(&session, &TDownloadSession::SongTagged, this, [&](const QString& p) { done << p; });
        connect(&session, &TDownloadSession::CoverMissing, this,
                [&](const QString&, TTaskId, const QString& why) { missing << why; });
        QVERIFY(session.LoadSearchInfo());
        const TUrlInfo handed = Download(session, m_songs.first().Id, QStringLiteral("Given"), 3, 0, jpeg);
        QTRY_COMPARE_WITH_TIMEOUT(done, QStringList{handed.SavePath}, kSongTimeout);
        QCOMPARE(missing, QStringList());
        session.Shutdown();
        GetSettings()->SetSettingstring(AppKey::CoverArt.Name, QString());

        const TTagLibView tags = ReadWithTagLib(handed.SavePath);
        QCOMPARE(tags.V2Pictures, tagged ? 1 : 0);
        if (tagged)
            QCOMPARE(tags.V2Picture, jpeg);
    }

private:
    // Hands one song to the session as the Download MP3 dialog would.
    TUrlInfo Download(TDownloadSession& session, const QString& id, const QString& linkTitle, int seconds,
                      int bitrateIndex, const QByteArray& cover = {})
    {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = id;
        info.Title = linkTitle;
        info.Long = seconds;
        TPrepareDownloadModel dialog;
        dialog.SetSaveTo(m_music);
        dialog.SetBitrateIndex(bitrateIndex);
        dialog.SetInfo(info);
        TSongRequest request = dialog.Request();
        request.Cover = cover;
        return session.Download(info, request);
    }
    // Thumbnails never come until the returned guard restores the shipped address.
    [[nodiscard]] QScopeGuard<std::function<void()>> StallThumbnails()
    {
        TKTSettings* settings = GetSettings();
        const QString shipped = settings->GetSettingString(AppKey::ThumbnailURL);
        settings->SetSettingstring(AppKey::CoverArt.Name, QString());
        settings->SetSettingstring(AppKey::ThumbnailURL,
                                   shipped + QStringLiteral("?fault=stall&k=10&delay=600000"));
        return QScopeGuard<std::function<void()>>(
            [settings, shipped] { settings->SetSettingstring(AppKey::ThumbnailURL, shipped); });
    }
};

QTEST_GUILESS_MAIN(TestCoverArt)
#include "tst_CoverArt.moc"
