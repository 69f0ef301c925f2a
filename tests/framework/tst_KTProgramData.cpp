// Where the shipped data is found: beside the executable in the program folder
// of a build, under the prefix's share folder in an installation.
#include "HermeticEnv.h"
#include "KTProgramData.h"
#include "KTUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestKTProgramData : public QObject
{
    Q_OBJECT
private slots:
    void findProgramDataDir_data();
    void findProgramDataDir();
    void linkedExecutableFolderFindsItsPrefix();
    void runningExecutableUsesTheLookup();
};

void TestKTProgramData::findProgramDataDir_data()
{
    // Files made below a fresh folder, the executable's folder given to the
    // lookup, and the folder it should answer (all relative to that root).
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("build tree: data beside the executable")
        << QStringList{"bin/tunewell", "bin/const.dat", "bin/res/player.html"} << "bin"
        << "bin/";
    QTest::newRow("installed under a prefix")
        << QStringList{"usr/bin/tunewell", "usr/share/tunewell/const.dat",
                       "usr/share/tunewell/lang/Deutsch.lan"}
        << "usr/bin"
        << "usr/share/tunewell/";
    QTest::newRow("folder given with its slash")
        << QStringList{"p/bin/tunewell", "p/share/tunewell/const.dat"} << "p/bin/"
        << "p/share/tunewell/";
    QTest::newRow("data beside wins over an installed copy")
        << QStringList{"usr/bin/tunewell", "usr/bin/const.dat", "usr/share/tunewell/const.dat"} << "usr/bin"
        << "usr/bin/";
    QTest::newRow("share folder without const.dat is not the data")
        << QStringList{"usr/bin/tunewell", "usr/share/tunewell/res/player.html"} << "usr/bin"
        << "usr/bin/";
    QTest::newRow("another program's share folder is not ours")
        << QStringList{"usr/bin/tunewell", "usr/share/other/const.dat"} << "usr/bin"
        << "usr/bin/";
    QTest::newRow("no data anywhere: the executable's folder") << QStringList{"opt/bin/tunewell"} << "opt/bin"
                                                               << "opt/bin/";
    QTest::newRow("a folder named const.dat beside is not the data")
        << QStringList{"usr/bin/const.dat/x", "usr/share/tunewell/const.dat"} << "usr/bin"
        << "usr/share/tunewell/";
}

void TestKTProgramData::findProgramDataDir()
{
    QFETCH(QStringList, files);
    QFETCH(QString, exeDir);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath() + '/';
    for (const QString& file : files)
        HermeticEnv::WriteFile(root + file, "x");
    QCOMPARE(FindProgramDataDir(root + exeDir), root + expected);
}

void TestKTProgramData::linkedExecutableFolderFindsItsPrefix()
{
    // A data folder that is a link (a packager sharing it between editions)
    // answers with its real folder, as the executable's folder is.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath() + '/';
    HermeticEnv::WriteFile(root + "elsewhere/const.dat", "x");
    QVERIFY(QDir().mkpath(root + "prefix/bin"));
    QVERIFY(QDir().mkpath(root + "prefix/share"));
    QVERIFY(QFile::link(root + "elsewhere", root + "prefix/share/tunewell"));
    QCOMPARE(FindProgramDataDir(root + "prefix/bin"), root + "elsewhere/");
}

void TestKTProgramData::runningExecutableUsesTheLookup()
{
    // Test executables live apart from any const.dat: the answer is their own folder.
    QCOMPARE(GetProgramDataDir(), FindProgramDataDir(GetExeDir()));
    QVERIFY(!QFileInfo::exists(GetExeDir() + "const.dat"));
    QCOMPARE(GetProgramDataDir(), GetExeDir());
}

QTEST_GUILESS_MAIN(TestKTProgramData)
#include "tst_KTProgramData.moc"
