// The program's own temporary naming: exclusive creation, recognising its own
// leftovers and never anything else, atomic replacement; and the private
// runtime folder that a planted link cannot redirect.
#include "HermeticEnv.h"
#include "KTSharedFile.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "KeptHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class TestKTTempNames : public QObject
{
    Q_OBJECT
private slots:
    void createdNamesAreUniqueAndOwn();
    void longBaseIsCut();
    void ownNames_data();
    void ownNames();
    void removesOnlyOwnLeftovers();
    void saveReplacesWholeAndLeavesNothing();
    void runtimeFolderLinkIsNotFollowed();
    void keptFilesAreFoundAgain();
    void savesWriteThroughLinks_data();
    void keptFileHeldByOneProcess();
    void keptFileWithTwoNamesRefused();
    void savesWriteThroughLinks();
    void publish_data();
    void publish();

private:
    static qint64 DeadPid();
};

// The id of a process that has ended (and, within a test, is not reused).
qint64 TestKTTempNames::DeadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

void TestKTTempNames::createdNamesAreUniqueAndOwn()
{
    HermeticEnv env;
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString path =
            TempNames::CreateExclusive(env.Root(), QStringLiteral("Love.mp3"), TempNames::KMedia);
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("Love.mp3.tw")));
        qint64 pid = 0;
        QVERIFY(TempNames::IsOwnName(QFileInfo(path).fileName(), {TempNames::KMedia}, &pid));
        QCOMPARE(pid, qint64(::getpid()));
        names.insert(path);
    }
    QCOMPARE(names.size(), 50);
    // A folder that does not exist fails cleanly with the reason.
    QString error;
    QVERIFY(TempNames::CreateExclusive(env.Root() + QStringLiteral("/none"), QStringLiteral("a"),
                                       TempNames::KMedia, &error)
                .isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestKTTempNames::longBaseIsCut()
{
    HermeticEnv env;
    const QString base = QString(200, QChar(0x00E9)); // 400 bytes in UTF-8
    const QString path = TempNames::CreateExclusive(env.Root(), base, TempNames::KPart);
    QVERIFY(!path.isEmpty());
    const QString name = QFileInfo(path).fileName();
    QVERIFY(QFile::encodeName(name).size() <= 255);
    QVERIFY(name.endsWith(TempNames::KPart));
    QVERIFY(TempNames::IsOwnName(name, {TempNames::KPart}));
}

void TestKTTempNames::ownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");
    QTest::newRow("media file") << "Song.mp3.tw123-0a1b2c3d.mtd" << true;
    QTest::newRow("converter output") << "Song.mp3.tw7-ffffffff.part" << true;
    QTest::newRow("tag rebuild") << "Song.mp3.tw7-01234567~" << true;
    QTest::newRow("list file replacement") << "downloadlist.sav.tw99-abcdef01.tmp" << true;
    QTest::newRow("a user's media file") << "holiday.mtd" << false;
    QTest::newRow("a user's backup") << "notes.mtd.bak" << false;
    QTest::newRow("old plain naming") << "Song.mp3.mtd" << false;
    QTest::newRow("other suffix") << "Song.mp3.tw7-01234567.mtd.bak" << false;
    QTest::newRow("short random part") << "Song.tw7-0123456.mtd" << false;
    QTest::newRow("upper-case digits") << "Song.tw7-0123456A.mtd" << false;
    QTest::newRow("no process id") << "Song.tw-01234567.mtd" << false;
    QTest::newRow("a user's rebuild name") << "Song.mp3~" << false;
}

void TestKTTempNames::ownNames()
{
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(TempNames::IsOwnName(
                 name, {TempNames::KMedia, TempNames::KPart, TempNames::KRebuild, TempNames::KSave}),
             own);
}

void TestKTTempNames::removesOnlyOwnLeftovers()
{
    HermeticEnv env;
    const QString dir = env.Root() + QStringLiteral("/temp/");
    const QString dead = QString::number(DeadPid());
    const QString live = QString::number(qint64(::getppid())); // the test runner: alive, not us
    const QStringList leftovers = {"a.mp3.tw" + dead + "-00000001.mtd", "b.mp3.tw" + dead + "-00000002.mtd",
                                   "c.tw" + QString::number(::getpid()) + "-00000003.mtd"};
    const QStringList kept = {"holiday.mtd", "notes.mtd.bak", "d.mp3.tw" + live + "-00000004.mtd",
                              "e.mp3.tw" + dead + "-00000005.part", "x.txt"};
    for (const QString& name : leftovers + kept)
        HermeticEnv::WriteFile(dir + name, "data");
    // A link of the program's naming is not followed, and its target stays.
    HermeticEnv::WriteFile(env.Root() + QStringLiteral("/outside.mtd"), "outside");
    QVERIFY(QFile::link(env.Root() + QStringLiteral("/outside.mtd"), dir + "l.tw" + dead + "-00000006.mtd"));

    QCOMPARE(TempNames::RemoveOwnFiles(dir, {TempNames::KMedia}), leftovers.size());
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
    left.sort();
    QStringList expected = kept;
    expected << "l.tw" + dead + "-00000006.mtd";
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(HermeticEnv::ReadFile(env.Root() + QStringLiteral("/outside.mtd")), QByteArray("outside"));

    // With a start time, a dead run's file written after it stays (it cannot be
    // a leftover of an earlier run).
    HermeticEnv::WriteFile(dir + "f.tw" + dead + "-00000007.part", "new");
    QCOMPARE(TempNames::RemoveOwnFiles(dir, {TempNames::KPart}, QDateTime::currentDateTime().addSecs(-3600)),
             0);
    QCOMPARE(TempNames::RemoveOwnFiles(dir, {TempNames::KPart}, QDateTime::currentDateTime().addSecs(5)), 2);
}

// A kept media file: the same key names the same file in every run; the
// start's leftover search leaves it alone, the exit's clean-up removes it
// unless a task still refers to it; links are neither followed nor removed.
void TestKTTempNames::keptFilesAreFoundAgain()
{
    HermeticEnv env;
    const QString dir = env.Root() + QStringLiteral("/temp/");
    QVERIFY(QDir().mkpath(dir));
    const QString a =
        TempNames::KeptName(dir, QStringLiteral("a.mp3"), QStringLiteral("id1\n/m/a.mp3"), TempNames::KMedia);
    QCOMPARE(a, TempNames::KeptName(dir, QStringLiteral("a.mp3"), QStringLiteral("id1\n/m/a.mp3"),
                                    TempNames::KMedia));
    const QString b =
        TempNames::KeptName(dir, QStringLiteral("a.mp3"), QStringLiteral("id1\n/n/a.mp3"), TempNames::KMedia);
    QVERIFY(a != b);
    QVERIFY(TempNames::IsKeptName(QFileInfo(a).fileName(), {TempNames::KMedia}));
    QVERIFY(!TempNames::IsOwnName(QFileInfo(a).fileName(), {TempNames::KMedia}));

    bool created = false;
    QVERIFY(TempNames::PrepareKept(a, &created));
    QVERIFY(created);
    HermeticEnv::WriteFile(a, "half");
    QVERIFY(TempNames::PrepareKept(a, &created));
    QVERIFY(!created);
    QCOMPARE(HermeticEnv::ReadFile(a), QByteArray("half")); // taken up again, not emptied
    QVERIFY(TempNames::PrepareKept(b, &created));

    // A link at a kept name is refused, and its target stays as it was.
    HermeticEnv::WriteFile(env.Root() + QStringLiteral("/outside"), "outside");
    const QString link =
        TempNames::KeptName(dir, QStringLiteral("c.mp3"), QStringLiteral("k"), TempNames::KMedia);
    QVERIFY(QFile::link(env.Root() + QStringLiteral("/outside"), link));
    QVERIFY(!TempNames::PrepareKept(link, &created));

    QCOMPARE(TempNames::RemoveOwnFiles(dir, {TempNames::KMedia}), 0);
    QCOMPARE(TempNames::RemoveKeptFiles(dir, {TempNames::KMedia}, {a}), 1);
    QVERIFY(QFileInfo::exists(a));
    QVERIFY(!QFileInfo::exists(b));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(HermeticEnv::ReadFile(env.Root() + QStringLiteral("/outside")), QByteArray("outside"));

    // One file at a time: a kept file or this process's temporary goes; a
    // link at a kept name and a file of any other name stay.
    QVERIFY(!TempNames::RemoveOwnFile(link, {TempNames::KMedia}));
    QVERIFY(QFileInfo(link).isSymLink());
    const QString users = dir + QStringLiteral("/song.mtd");
    HermeticEnv::WriteFile(users, "mine");
    QVERIFY(!TempNames::RemoveOwnFile(users, {TempNames::KMedia}));
    QVERIFY(QFileInfo::exists(users));
    QVERIFY(TempNames::RemoveOwnFile(a, {TempNames::KMedia}));
    QVERIFY(!QFileInfo::exists(a));
    const QString temporary = TempNames::CreateExclusive(dir, QStringLiteral("t.mp3"), TempNames::KMedia);
    QVERIFY(TempNames::RemoveOwnFile(temporary, {TempNames::KMedia}));
    QVERIFY(!QFileInfo::exists(temporary));
}

void TestKTTempNames::saveReplacesWholeAndLeavesNothing()
{
    HermeticEnv env;
    const QString file = env.Root() + QStringLiteral("/setting.dat");
    HermeticEnv::WriteFile(file, "old");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(TempNames::SaveFileAtomically(file, "new contents"));
    QCOMPARE(HermeticEnv::ReadFile(file), QByteArray("new contents"));
    QCOMPARE(QFileInfo(file).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QDir(env.Root()).entryList(QDir::Files), QStringList{QStringLiteral("setting.dat")});
    // A folder that cannot be written: false, the old file whole.
    QString error;
    QVERIFY(!TempNames::SaveFileAtomically(env.Root() + QStringLiteral("/none/x.dat"), "x", &error));
    QVERIFY(!error.isEmpty());
    // Handed over in pieces: the pieces in order; a producer that gives up
    // midway leaves the old file whole and no temporary behind.
    QVERIFY(TempNames::SaveFileAtomically(
        file, [](const TempNames::TWriteBytes& write) { return write("in ", 3) && write("pieces", 6); }));
    QCOMPARE(HermeticEnv::ReadFile(file), QByteArray("in pieces"));
    error.clear();
    QVERIFY(!TempNames::SaveFileAtomically(
        file, [](const TempNames::TWriteBytes& write) { return write("half", 4) && false; }, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(HermeticEnv::ReadFile(file), QByteArray("in pieces"));
    QCOMPARE(QDir(env.Root()).entryList(QDir::Files), QStringList{QStringLiteral("setting.dat")});
}

void TestKTTempNames::runtimeFolderLinkIsNotFollowed()
{
    HermeticEnv env;
    qunsetenv("XDG_RUNTIME_DIR");
    const QString planted =
        QDir::tempPath() + QStringLiteral("/tunewell-runtime-") + QString::number(::getuid());
    const QString target = env.Root() + QStringLiteral("/victim");
    QDir().mkpath(target);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));
    QVERIFY(QFile::link(target, planted));

    const QString path = InstanceChannelPath(QStringLiteral("guid"), QStringLiteral(".lock"));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0755); // the link's target keeps its mode
    QVERIFY2(!path.startsWith(planted), qPrintable(path));
    QVERIFY2(path.startsWith(env.Home() + QStringLiteral("/.cache/tunewell-runtime/")), qPrintable(path));
    QCOMPARE(
        ::lstat(QFile::encodeName(env.Home() + QStringLiteral("/.cache/tunewell-runtime")).constData(), &st),
        0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // Without the link: the folder is made private.
    QVERIFY(QFile::remove(planted));
    const QString own = InstanceChannelPath(QStringLiteral("guid"), QStringLiteral(".lock"));
    QVERIFY(own.startsWith(planted + QLatin1Char('/')));
    QCOMPARE(::lstat(QFile::encodeName(planted).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void TestKTTempNames::savesWriteThroughLinks_data()
{
    // Links made at "<root>/data/archive.txt" in order, each "name -> target"
    // (relative targets from the link's folder); which file ends up holding
    // the new text, and whether the name stays a link.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("staysLink");
    QTest::newRow("absolute") << QStringList{"data/archive.txt -> @/elsewhere/real.txt"}
                              << "elsewhere/real.txt" << true;
    QTest::newRow("relative") << QStringList{"data/archive.txt -> ../elsewhere/real.txt"}
                              << "elsewhere/real.txt" << true;
    QTest::newRow("chain of two") << QStringList{"data/archive.txt -> ../hop/link.txt",
                                                 "hop/link.txt -> ../elsewhere/real.txt"}
                                  << "elsewhere/real.txt" << true;
    QTest::newRow("target not there yet")
        << QStringList{"data/archive.txt -> ../elsewhere/new.txt"} << "elsewhere/new.txt" << true;
    QTest::newRow("loop") << QStringList{"data/archive.txt -> loop.txt", "data/loop.txt -> archive.txt"}
                          << "data/archive.txt" << false;
    QTest::newRow("no link") << QStringList{} << "data/archive.txt" << false;
}

void TestKTTempNames::savesWriteThroughLinks()
{
    QFETCH(QStringList, links);
    QFETCH(QString, written);
    QFETCH(bool, staysLink);
    HermeticEnv env;
    const QString root = env.Root() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(root + "data") && QDir().mkpath(root + "hop") && QDir().mkpath(root + "elsewhere"));
    HermeticEnv::WriteFile(root + "elsewhere/real.txt", "old");
    for (const QString& link : links) {
        const QStringList parts = link.split(QStringLiteral(" -> "));
        QString target = parts.at(1);
        target.replace(QLatin1Char('@'), env.Root());
        QVERIFY(QFile::link(target, root + parts.at(0)));
    }
    const QString name = root + "data/archive.txt";
    QCOMPARE(TKTSharedFile::ResolveLinks(name), QDir::cleanPath(root + written));
    QString error;
    QVERIFY2(TempNames::SaveFileAtomically(name, "new", &error), qPrintable(error));
    QCOMPARE(HermeticEnv::ReadFile(root + written), QByteArray("new"));
    QCOMPARE(QFileInfo(name).isSymLink(), staysLink);
    QCOMPARE(HermeticEnv::ReadFile(name), QByteArray("new"));
    // Nothing of the program's naming is left in either folder.
    for (const QString& folder : QStringList{root + "data", root + "elsewhere"})
        for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QVERIFY2(!entry.contains(QLatin1String(".tw")), qPrintable(entry));
}

void TestKTTempNames::publish_data()
{
    // What holds the target's name before ("" nothing, "file", "link" to a
    // file elsewhere, "folder" with something in it), where the temporary
    // lies ("beside", "other folder", "other file system", "link" to a file
    // elsewhere), whether the target's folder is a file; then the answer.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<bool>("folderIsFile");
    QTest::addColumn<bool>("published");
    QTest::newRow("new file") << ""
                              << "beside" << false << true;
    QTest::newRow("replaces a file") << "file"
                                     << "beside" << false << true;
    QTest::newRow("replaces a link, not its file") << "link"
                                                   << "beside" << false << true;
    QTest::newRow("from another folder") << "file"
                                         << "other folder" << false << true;
    QTest::newRow("from another file system") << "file"
                                              << "other file system" << false << true;
    QTest::newRow("folder that is a file") << ""
                                           << "other folder" << true << false;
    QTest::newRow("a folder holds the name") << "folder"
                                             << "beside" << false << false;
    QTest::newRow("temporary is a link") << "file"
                                         << "link" << false << false;
}

void TestKTTempNames::publish()
{
    QFETCH(QString, before);
    QFETCH(QString, temp);
    QFETCH(bool, folderIsFile);
    QFETCH(bool, published);
    HermeticEnv env;
    const QString root = env.Root();
    const QString folder = root + QStringLiteral("/music");
    const QString elsewhere = root + QStringLiteral("/elsewhere.mp3");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(root + QStringLiteral("/work")));
    HermeticEnv::WriteFile(elsewhere, "elsewhere");
    QString target = folder + QStringLiteral("/Song.mp3");
    if (folderIsFile) {
        HermeticEnv::WriteFile(root + QStringLiteral("/blocker"), "blocker");
        target = root + QStringLiteral("/blocker/Song.mp3");
    }
    if (before == QLatin1String("file"))
        HermeticEnv::WriteFile(target, "old");
    else if (before == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, target));
    else if (before == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));

    std::unique_ptr<QTemporaryDir> otherSystem;
    QString tempPath;
    if (temp == QLatin1String("other file system")) {
        otherSystem = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tw-publish-XXXXXX"));
        QVERIFY(otherSystem->isValid());
        tempPath = otherSystem->filePath(QStringLiteral("Song.mp3.part"));
    } else {
        tempPath = (temp == QLatin1String("beside") ? folder : root + QStringLiteral("/work")) +
                   QStringLiteral("/Song.mp3.part");
    }
    if (temp == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, tempPath));
    else
        HermeticEnv::WriteFile(tempPath, "new");

    QString error;
    QCOMPARE(TempNames::Publish(tempPath, target, &error), published);
    QCOMPARE(error.isEmpty(), published);
    // What a link pointed at is never written, whichever side it was on.
    QCOMPARE(HermeticEnv::ReadFile(elsewhere), QByteArray("elsewhere"));
    if (published) {
        QCOMPARE(HermeticEnv::ReadFile(target), QByteArray("new"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QVERIFY(!QFileInfo::exists(tempPath));
    } else {
        // The name holds what it held; the temporary stays for its owner.
        QVERIFY(QFileInfo(tempPath).exists() || QFileInfo(tempPath).isSymLink());
        if (before == QLatin1String("file"))
            QCOMPARE(HermeticEnv::ReadFile(target), QByteArray("old"));
        if (before == QLatin1String("folder"))
            QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        if (before.isEmpty())
            QVERIFY(!QFileInfo::exists(target));
    }
    // No copy of the program's naming is left beside the target.
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        QVERIFY2(!entry.contains(QLatin1String(".tw")), qPrintable(entry));
}

void TestKTTempNames::keptFileHeldByOneProcess()
{
    HermeticEnv env;
    const QString dir = env.Root() + QStringLiteral("/held");
    QVERIFY(QDir().mkpath(dir));
    const QString kept =
        TempNames::KeptName(dir, QStringLiteral("a.mp3"), QStringLiteral("k"), TempNames::KMedia);
    QVERIFY(TempNames::PrepareKept(kept));
    HermeticEnv::WriteFile(kept, "partial");

    // Another running program holds the file while it downloads into it.
    QProcess other;
    QVERIFY(KeptHolder::Start(other, kept));
    QVERIFY(!TempNames::HoldKept(kept));
    // Neither this program's clean-up nor a removal takes it from under the other.
    QCOMPARE(TempNames::RemoveKeptFiles(dir, {TempNames::KMedia}), 0);
    QCOMPARE(HermeticEnv::ReadFile(kept), QByteArray("partial"));

    other.closeWriteChannel(); // the other program ends
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(TempNames::HoldKept(kept));
    QVERIFY(TempNames::HoldKept(kept)); // held already: still this process's
    QCOMPARE(TempNames::RemoveKeptFiles(dir, {TempNames::KMedia}), 1);
    QVERIFY(!QFileInfo::exists(kept));
}

void TestKTTempNames::keptFileWithTwoNamesRefused()
{
    HermeticEnv env;
    const QString victim = env.Root() + QStringLiteral("/victim.txt");
    HermeticEnv::WriteFile(victim, "nineteen bytes here");
    const QString kept =
        TempNames::KeptName(env.Root(), QStringLiteral("a.mp3"), QStringLiteral("k"), TempNames::KMedia);
    QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(kept).constData()), 0);
    QString error;
    QVERIFY(!TempNames::PrepareKept(kept, nullptr, &error));
    QVERIFY2(error.contains(QLatin1String("hard link")), qPrintable(error));
    QCOMPARE(TempNames::OpenForDownload(kept, &error), -1);
    QVERIFY2(error.contains(QLatin1String("hard link")), qPrintable(error));
    QCOMPARE(HermeticEnv::ReadFile(victim), QByteArray("nineteen bytes here"));

    // The file of its own, once the other name is gone, is taken.
    QVERIFY(QFile::remove(victim));
    QVERIFY(TempNames::PrepareKept(kept, nullptr, &error));
    const int fd = TempNames::OpenForDownload(kept, &error);
    QVERIFY2(fd >= 0, qPrintable(error));
    ::close(fd);
    QCOMPARE(HermeticEnv::ReadFile(kept), QByteArray("nineteen bytes here"));
}

KEPT_HOLDER_MAIN(TestKTTempNames)
#include "tst_KTTempNames.moc"
