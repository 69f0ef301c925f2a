// Kept partial media files shared by running programs: a song's kept file is
// taken by one program at a time; a second program downloading the same song
// to the same target meanwhile, or loading a task list that names the file,
// downloads into a file of its own and leaves the other's bytes alone.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "HermeticEnv.h"
#include "KTTempNames.h"
#include "KeptHolder.h"
#include "MultiDownloader.h"
#include "TempFolder.h"

#include <QtTest>

class TestPartialDownloads : public QObject
{
    Q_OBJECT

private slots:
    void secondProgramStartsItsOwnFile()
    {
        HermeticEnv env;
        const QString temp = env.Root() + QStringLiteral("/Downloading/");
        QVERIFY(QDir().mkpath(temp));
        bool created = false;
        const QString kept = PrepareMediaFile(temp, QStringLiteral("Song.mp3"), QStringLiteral("id1"),
                                              "/m/Song.mp3", &created);
        QVERIFY(created);
        QVERIFY(TempNames::IsKeptName(QFileInfo(kept).fileName(), {TempNames::KMedia}));
        HermeticEnv::WriteFile(kept, "first program's bytes");
        TempNames::LetGoKept(kept); // as if this program had ended

        // Another program takes up the song's kept file and is writing it.
        QProcess other;
        QVERIFY(KeptHolder::Start(other, kept));

        // The same song to the same target: a file of this run instead.
        const QString own = PrepareMediaFile(temp, QStringLiteral("Song.mp3"), QStringLiteral("id1"),
                                             "/m/Song.mp3", &created);
        QVERIFY(created);
        QVERIFY(own != kept);
        QVERIFY2(TempNames::IsOwnName(QFileInfo(own).fileName(), {TempNames::KMedia}), qPrintable(own));
        QCOMPARE(QFileInfo(own).absolutePath() + '/', temp);

        // A task list naming the kept file (a second window over the same list).
        TMultiDownloader md;
        QVERIFY(md.Append(QStringLiteral("http://h/watch?v=id1"), kept, true, KYouTube, {}));
        QVERIFY(md.Append(QStringLiteral("http://h/watch?v=id2"), own, true, KYouTube, {}));
        md.DownloadList()->GetItem(0)->Comment().SetValue(QStringLiteral("TempPath"), kept);
        MarkLoadedPartials(*md.DownloadList());
        const TDownloadItem* loaded = md.DownloadList()->GetItem(0);
        QVERIFY(loaded->FileName() != kept);
        QVERIFY(TempNames::IsOwnName(QFileInfo(loaded->FileName()).fileName(), {TempNames::KMedia}));
        QCOMPARE(loaded->Comment().Value(QStringLiteral("TempPath")), loaded->FileName());
        QVERIFY(!loaded->ContinuePartial());
        QCOMPARE(md.DownloadList()->GetItem(1)->FileName(), own); // not another's: left as it is
        QCOMPARE(HermeticEnv::ReadFile(kept), QByteArray("first program's bytes"));

        // Once the other has ended, the kept file is this program's again.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(PrepareMediaFile(temp, QStringLiteral("Song.mp3"), QStringLiteral("id1"), "/m/Song.mp3",
                                  &created),
                 kept);
        QVERIFY(!created);
        QCOMPARE(HermeticEnv::ReadFile(kept), QByteArray("first program's bytes"));
    }
};

KEPT_HOLDER_MAIN(TestPartialDownloads)

#include "tst_PartialDownloads.moc"
