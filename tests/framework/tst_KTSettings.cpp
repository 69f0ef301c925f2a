// The settings store: its layers, parsing rules, writes, start counter, the
// all-users decision and its behaviour on damaged or unwritable files.
#include "HermeticEnv.h"
#include "KTDebugLog.h"
#include "KTIniDocument.h"
#include "KTSettingKey.h"
#include "KTSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Runs the settings store against real files below a fresh environment that init builds and
// cleanup removes for each test. WriteConst lays down the constants, Create opens a store on them,
// and the results are checked through the store, as raw bytes, or through a separate
// TKTIniDocument. Opening a store is not passive: it creates the user file and counts a start, so
// the number of Create calls decides the expected counters. The fake layers stand above and below
// the file layers and are registered globally, so they must be unregistered before they go. The
// executable also acts as a second writer process when main sees its switch.
class FakeEngineLayers : public IKTSettingLayers
{
public:
    // Returns a reference into this object, so the object must live as long as it is registered
    // through SetSettingLayers.
    const TNameValueList& SettingOverwrite() const override { return overwrite; }
    const TNameValueList& SettingDefault() const override { return defaults; }
    TNameValueList overwrite;
    TNameValueList defaults;
};

// One declared key of each type, with defaults no reading would give by chance.
constexpr TSettingKey<bool> KFlag{"Test.Flag", true};
constexpr TSettingKey<int> KNumber{"Test.Number", 7};
constexpr TSettingKey<QString> KText{"Test.Text", "tag"};

} // namespace

class TestKTSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layersInOrder();
    void typedReads_data();
    void typedReads();
    void declaredKeysRead_data();
    void declaredKeysRead();
    void declaredKeysRoundTrip_data();
    void declaredKeysRoundTrip();
    void rectangles();
    void writesReachDiskAtOnce();
    void erasedUserValueFallsBackWithNoCache();
    void removedUserValueFallsBackToTheLayers();
    void missingUserFileIsCreatedWithOneSpace();
    void startCounterAcrossTwoStarts();
    void allUsersDecision();
    void readOnlySharedFolderKeepsItsSettings_data();
    void readOnlySharedFolderKeepsItsSettings();
    void noAllUserKeepsUserFilePerUser();
    void configWordDerivedFromExecutable();
    void showAgainAnswers();
    void scrambledValuesRoundTrip();
    void damagedFilesAreReadAsFarAsPossible_data();
    void damagedFilesAreReadAsFarAsPossible();
    void valuesStayOneLineAndExact();
    void handEditedBlanksAroundEquals();
    void unwritableUserFileKeepsValueInMemory();
    void writesKeepWhatOthersWrote();
    void processesAtOnceLoseNothing_data();
    void processesAtOnceLoseNothing();
    void linkedUserFileIsWrittenThrough();
    void singleton();

private:
    // The empty name selects the default setting.dat. Each call counts as one program start.
    std::unique_ptr<TKTSettings> Create()
    {
        return std::make_unique<TKTSettings>(QString(), m_env->ProgramDir());
    }
    // Replaces the whole file, so a test that needs other constants calls it again before Create.
    // The fixed App.ConfigPath gives the folder name twtest that the two helpers below rely on;
    // the given text lands in the same section.
    void WriteConst(const QByteArray& text)
    {
        HermeticEnv::WriteFile(m_env->ProgramDir() + "/const.dat",
                               "[setting]\nApp.ConfigPath=twtest\n" + text);
    }
    // Both folders end in a slash so that a file name can be appended directly.
    QString CommonUserDir() const { return m_env->CommonData() + "/twtest/"; }
    QString PerUserDir() const { return m_env->DataHome() + "/twtest/"; }

    std::unique_ptr<HermeticEnv> m_env;
};

// Qt Test calls this before each test function and each data row, so no files carry over between
// rows.
void TestKTSettings::init()
{
    m_env = std::make_unique<HermeticEnv>();
    WriteConst(QByteArray());
}

void TestKTSettings::cleanup()
{
    // A failed check leaves its test function early, before that test's own reset. The registered
    // layers were local to it, so the global pointer has to be cleared here first.
    SetSettingLayers(nullptr);
    KTDebugLog::SetActive(false);
    KTDebugLog::SetFileName(QString());
    // The shared store works on files of the environment, so it goes before the environment does.
    FreeSettings();
    m_env.reset();
}

void TestKTSettings::layersInOrder()
{
    // Each key is placed in a different set of layers, so each read below shows which one wins:
    // forced, then user, branded, constant and default.
    WriteConst("Key=const\nConstOnly=c\nOemAndConst=const\n");
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/oem.const.dat", "[setting]\nKey=oem\nOemAndConst=oem\n");
    // The section and key are spelled unlike the other files to show that matching ignores case.
    HermeticEnv::WriteFile(CommonUserDir() + "setting.dat", "[Setting]\nkey=user\n");
    FakeEngineLayers engine;
    engine.overwrite.SetValue("KEY", "forced");
    engine.defaults.SetValue("DefaultOnly", "d");
    engine.defaults.SetValue("ConstOnly", "default loses");

    auto settings = Create();
    QCOMPARE(settings->GetSettingString("Key"), QString("user"));
    SetSettingLayers(&engine);
    QCOMPARE(settings->GetSettingString("key"), QString("forced"));
    QCOMPARE(settings->GetSettingString("OemAndConst"), QString("oem"));
    QCOMPARE(settings->GetSettingString("ConstOnly"), QString("c"));
    QCOMPARE(settings->GetSettingString("DefaultOnly"), QString("d"));
    // A value known just from the engine's defaults counts as existing.
    QVERIFY(settings->GetSettingExists("defaultonly"));
    QVERIFY(!settings->GetSettingExists("Nowhere"));

    // A forced value cannot be changed by the user: the write is stored, the read stays forced.
    settings->SetSettingstring("Key", "mine");
    QCOMPARE(settings->GetSettingString("Key"), QString("forced"));
    // The write replaces the value but keeps the spelling the key already has in the file, so it
    // is key=mine and not Key=mine.
    QVERIFY(HermeticEnv::ReadFile(settings->SettingFileName()).contains("key=mine"));
    SetSettingLayers(nullptr);
    QCOMPARE(settings->GetSettingString("Key"), QString("mine"));
    QCOMPARE(settings->GetSettingString("DefaultOnly"), QString());
}

void TestKTSettings::typedReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<double>("real");
    // Words are not understood as truth values: a boolean is the integer reading compared with
    // zero, and yes reads as 0.
    QTest::newRow("yes") << "yes" << 0 << false << 0.0;
    QTest::newRow("true") << "true" << 0 << false << 0.0;
    QTest::newRow("two") << "2" << 2 << true << 2.0;
    QTest::newRow("minus one") << "-1" << -1 << true << -1.0;
    QTest::newRow("zero") << "0" << 0 << false << 0.0;
    QTest::newRow("empty") << "" << 0 << false << 0.0;
    // The integer reading wants a whole number and gives 0 rather than 1, which makes the boolean
    // false although the float is 1.5.
    QTest::newRow("fraction") << "1.5" << 0 << false << 1.5;
    // Blanks around the number are ignored in all three readings.
    QTest::newRow("padded") << " 7 " << 7 << true << 7.0;
    // This is 2 to the power 32, which does not fit an int. The integer reads 0 and the boolean
    // false, while the float keeps the full value.
    QTest::newRow("overflow") << "4294967296" << 0 << false << 4294967296.0;
}

void TestKTSettings::typedReads()
{
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    QFETCH(double, real);
    auto settings = Create();
    // One stored text serves all three typed reads, since the store keeps values as text.
    settings->SetSettingstring("Value", text);
    QCOMPARE(settings->GetSettingInteger("Value"), integer);
    QCOMPARE(settings->GetSettingBool("Value"), boolean);
    QCOMPARE(settings->GetSettingFloat("Value"), real);
}

void TestKTSettings::declaredKeysRead_data()
{
    // The same text stored under each key, in the user's file or shipped in
    // const.dat; a null text: stored nowhere.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("nowhere") << QString() << false << true << 7 << "tag";
    QTest::newRow("blank") << "" << false << true << 7 << "tag";
    QTest::newRow("only spaces") << "   " << false << true << 7 << "tag";
    QTest::newRow("zero") << "0" << false << false << 0 << "0";
    QTest::newRow("one") << "1" << false << true << 1 << "1";
    QTest::newRow("padded two") << " 2 " << false << true << 2 << " 2 ";
    QTest::newRow("minus one") << "-1" << false << true << -1 << "-1";
    // A flag reads words as GetSettingBool does; a number that is none is the default.
    QTest::newRow("a word") << "yes" << false << false << 7 << "yes";
    QTest::newRow("a fraction") << "1.5" << false << false << 7 << "1.5";
    QTest::newRow("shipped zero") << "0" << true << false << 0 << "0";
    QTest::newRow("shipped blank") << "" << true << true << 7 << "tag";
}

void TestKTSettings::declaredKeysRead()
{
    QFETCH(QString, stored);
    QFETCH(bool, shipped);
    QFETCH(bool, flag);
    QFETCH(int, number);
    QFETCH(QString, text);
    if (shipped) {
        const QByteArray value = stored.toUtf8();
        WriteConst("Test.Flag=" + value + "\nTest.Number=" + value + "\nTest.Text=" + value + "\n");
    }
    auto settings = Create();
    if (!shipped && !stored.isNull()) {
        // Written as a person would edit it, so that a blank value is really stored.
        for (const QLatin1String name : {KFlag.Name, KNumber.Name, KText.Name})
            settings->SetSettingstring(name, stored + QLatin1Char('x'));
        for (const QLatin1String name : {KFlag.Name, KNumber.Name, KText.Name})
            settings->SetSettingstring(name, stored);
        QVERIFY(settings->GetSettingExists(KFlag.Name));
    }
    QCOMPARE(settings->GetSetting(KFlag), flag);
    QCOMPARE(settings->GetSetting(KNumber), number);
    QCOMPARE(settings->GetSetting(KText), text);
}

void TestKTSettings::declaredKeysRoundTrip_data()
{
    // What a typed write puts in setting.dat is what the untyped setters
    // always wrote, so older and newer programs read each other's files.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QVariant>("readBack");
    QTest::newRow("flag off") << QVariant(false) << QByteArray("Test.Flag=0") << QVariant(false);
    QTest::newRow("flag on") << QVariant(true) << QByteArray("Test.Flag=1") << QVariant(true);
    QTest::newRow("number") << QVariant(-3) << QByteArray("Test.Number=-3") << QVariant(-3);
    QTest::newRow("number zero") << QVariant(0) << QByteArray("Test.Number=0") << QVariant(0);
    QTest::newRow("text") << QVariant(QStringLiteral("level")) << QByteArray("Test.Text=level")
                          << QVariant(QStringLiteral("level"));
    QTest::newRow("text with spaces") << QVariant(QStringLiteral(" a b ")) << QByteArray("Test.Text= a b ")
                                      << QVariant(QStringLiteral(" a b "));
}

void TestKTSettings::declaredKeysRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, line);
    QFETCH(QVariant, readBack);
    const auto write = [&](TKTSettings& settings) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            settings.SetSetting(KFlag, value.toBool());
            break;
        case QMetaType::Int:
            settings.SetSetting(KNumber, value.toInt());
            break;
        default:
            settings.SetSetting(KText, value.toString());
        }
    };
    const auto read = [&](TKTSettings& settings) -> QVariant {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return settings.GetSetting(KFlag);
        case QMetaType::Int:
            return settings.GetSetting(KNumber);
        default:
            return settings.GetSetting(KText);
        }
    };
    {
        auto settings = Create();
        write(*settings);
        QCOMPARE(read(*settings), readBack);
        const QByteArray file = HermeticEnv::ReadFile(settings->SettingFileName());
        QVERIFY2(file.split('\n').contains(line), file.constData());
    }
    // Another start reads the file back.
    auto settings = Create();
    QCOMPARE(read(*settings), readBack);
}

void TestKTSettings::rectangles()
{
    auto settings = Create();
    settings->SetSettingstring("Three", "1,2,3");
    TRect rect{9, 9, 9, 9};
    // With fewer than four parts the read reports failure and leaves the caller's rectangle as it
    // was.
    QVERIFY(!settings->GetSettingRect("Three", rect));
    QCOMPARE(rect, (TRect{9, 9, 9, 9}));
    settings->SetSettingstring("Four", "1,2,3,x");
    // Four parts are present, so the default rectangle is not used; just the unreadable last part
    // becomes 0.
    QCOMPARE(settings->GetSettingRect("Four", TRect{9, 9, 9, 9}), (TRect{1, 2, 3, 0}));
    settings->SetSettingRect("Window", TRect{10, 20, 810, 620});
    QCOMPARE(settings->GetSettingString("Window"), QString("10,20,810,620"));
    settings->SetSettingFloat("Date", 46000.25);
    // The number is written in plain notation with a point, without an exponent and without losing
    // the fraction.
    QCOMPARE(settings->GetSettingString("Date"), QString("46000.25"));
    QCOMPARE(settings->GetSettingFloat("Date"), 46000.25);
    settings->SetSettingBool("Flag", true);
    QCOMPARE(settings->GetSettingString("Flag"), QString("1"));
}

void TestKTSettings::writesReachDiskAtOnce()
{
    auto settings = Create();
    const QString file = settings->SettingFileName();
    settings->SetSettingInteger("Settings.MaxTasks", 5);
    // The file is read directly, without closing the store, to show that a single write is on disk
    // when the call returns.
    QVERIFY(HermeticEnv::ReadFile(file).contains("Settings.MaxTasks=5"));

    settings->BeginUpdate();
    settings->SetSettingstring("Held", "1");
    QVERIFY(!HermeticEnv::ReadFile(file).contains("Held"));
    // A held write is visible to this store at once, although the file does not have it yet.
    QCOMPARE(settings->GetSettingString("Held"), QString("1"));
    settings->EndUpdate();
    QVERIFY(HermeticEnv::ReadFile(file).contains("Held=1"));

    // Writes held without EndUpdate are lost with the store.
    settings->BeginUpdate();
    settings->SetSettingstring("Lost", "1");
    settings.reset();
    QVERIFY(!Create()->GetSettingExists("Lost"));
}

void TestKTSettings::erasedUserValueFallsBackWithNoCache()
{
    WriteConst("Skin=Default\n");
    auto settings = Create();
    settings->SetSettingstring("Skin", "Night");
    QCOMPARE(settings->GetSettingString("Skin"), QString("Night"));
    QByteArray text = HermeticEnv::ReadFile(settings->SettingFileName());
    // The line is cut out behind the store's back. The match depends on the store writing a bare
    // LF at the line end.
    text.replace("Skin=Night\n", "");
    HermeticEnv::WriteFile(settings->SettingFileName(), text);
    QCOMPARE(settings->GetSettingString("Skin"), QString("Night")); // cached
    settings->SetNoCache(true);
    // Without the cache the file is looked at again. The user value is gone, so the read falls
    // through to the constant file.
    QCOMPARE(settings->GetSettingString("Skin"), QString("Default"));
}

// An empty user value is a value; a removed one gives the branded and the
// constant layers back, in this process and in the file another one reads,
// without touching what another process wrote meanwhile.
void TestKTSettings::removedUserValueFallsBackToTheLayers()
{
    WriteConst("Mode=const\nOther=const\n");
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/oem.const.dat", "[setting]\nMode=oem\n");
    auto settings = Create();
    settings->SetSettingstring("Mode", "mine");
    settings->SetSettingstring("Other", "x");
    settings->SetSettingstring("Other", "");
    QCOMPARE(settings->GetSettingString("Other"), QString());
    QByteArray text = HermeticEnv::ReadFile(settings->SettingFileName());
    HermeticEnv::WriteFile(settings->SettingFileName(), text + "Theirs=kept\n");
    settings->RemoveSetting("mode");
    settings->RemoveSetting("Other");
    settings->RemoveSetting("NeverSet");
    QCOMPARE(settings->GetSettingString("Mode"), QString("oem"));
    QCOMPARE(settings->GetSettingString("Other"), QString("const"));
    text = HermeticEnv::ReadFile(settings->SettingFileName());
    QVERIFY2(!text.contains("Mode=") && !text.contains("Other=") && text.contains("Theirs=kept"),
             text.constData());
    settings.reset();
    auto again = Create();
    QCOMPARE(again->GetSettingString("Mode"), QString("oem"));
}

void TestKTSettings::missingUserFileIsCreatedWithOneSpace()
{
    // This setting puts the user file into the per-user folder, where the test deletes it.
    WriteConst("Setting.NoAllUser=1\n");
    auto settings = Create();
    QFile::remove(PerUserDir() + "setting.dat");
    // Assigning AllUser reopens the user file; a missing one is first created as one space.
    settings->SetAllUser(false);
    QCOMPARE(HermeticEnv::ReadFile(PerUserDir() + "setting.dat"), QByteArray(" "));
    // Reopening the file does not count as another start, so the counter is absent.
    QCOMPARE(settings->GetSettingString("RunTimes"), QString());

    // Another file name names the user file, the constant file and the branded one alike.
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/other.dat",
                           "[setting]\nApp.ConfigPath=twtest\nSetting.NoAllUser=1\nFrom=const\n");
    // The branded file is found by putting oem. in front of the chosen file name.
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/oem.other.dat", "[setting]\nFrom=oem\n");
    TKTSettings other("other.dat", m_env->ProgramDir());
    QCOMPARE(other.SettingFileName(), PerUserDir() + "other.dat");
    QCOMPARE(other.GetSettingString("From"), QString("oem"));
    // The exact bytes show that nothing of the initial single space is left once the start has
    // been counted.
    QCOMPARE(HermeticEnv::ReadFile(other.SettingFileName()), QByteArray("[setting]\nRunTimes=1\n"));
}

void TestKTSettings::startCounterAcrossTwoStarts()
{
    // RunTimes gives the number of earlier starts, not this one: the first start reads 0 and
    // stores 1, the second reads 1 and stores 2.
    QCOMPARE(Create()->RunTimes(), 0);
    auto second = Create();
    QCOMPARE(second->RunTimes(), 1);
    QVERIFY(HermeticEnv::ReadFile(second->SettingFileName()).contains("RunTimes=2"));
}

void TestKTSettings::allUsersDecision()
{
    {
        auto settings = Create();
        QVERIFY(settings->AllUser());
        QCOMPARE(settings->UserDataPath(), CommonUserDir());
        QCOMPARE(HermeticEnv::ReadFile(PerUserDir() + "UserFlag.ini"), QByteArray("[Flag]\nAllUsers=1\n"));
        settings->SetSettingstring("Where", "common");
    }
    // The all-users folder becomes unusable: its parent is now a plain file.
    const QString blocked = m_env->Root() + "/blocked";
    HermeticEnv::WriteFile(blocked, "not a folder");
    qputenv("TUNEWELL_COMMON_DATA", QFile::encodeName(blocked));
    {
        auto settings = Create();
        QVERIFY(!settings->AllUser());
        QCOMPARE(settings->UserDataPath(), PerUserDir());
        QCOMPARE(settings->FolderProblem(), QString("it cannot be created"));
        QVERIFY(!settings->SettingsUnsaved());
        // Only for this run: the person's choice is not rewritten.
        QCOMPARE(HermeticEnv::ReadFile(PerUserDir() + "UserFlag.ini"), QByteArray("[Flag]\nAllUsers=1\n"));
        QCOMPARE(settings->GetSettingString("Where"), QString()); // the per-user file is another file
        QCOMPARE(settings->RunTimes(), 0);
    }
    // Usable again, the shared folder and its settings are back.
    qputenv("TUNEWELL_COMMON_DATA", QFile::encodeName(m_env->CommonData()));
    {
        auto settings = Create();
        QVERIFY(settings->AllUser());
        QVERIFY(settings->FolderProblem().isEmpty());
        QCOMPARE(settings->GetSettingString("Where"), QString("common"));
        // The person agrees to a folder of their own: their settings go along.
        QVERIFY(settings->UseOwnFolderFromNextStart());
    }
    // Once the flag says 0 it stays 0, even when the folder is usable.
    auto settings = Create();
    QVERIFY(!settings->AllUser());
    QCOMPARE(settings->UserDataPath(), PerUserDir());
    QCOMPARE(settings->GetSettingString("Where"), QString("common"));
}

// The shared folder turns read-only, for the person who chose it and for
// another user who never chose: both keep reading its settings, are told
// why changes last only for this run, and nothing is switched behind their
// backs; writable again, it is used as before.
void TestKTSettings::readOnlySharedFolderKeepsItsSettings_data()
{
    QTest::addColumn<bool>("chosenBefore");
    QTest::newRow("the person who chose it") << true;
    QTest::newRow("another user") << false;
}

void TestKTSettings::readOnlySharedFolderKeepsItsSettings()
{
    QFETCH(bool, chosenBefore);
    if (::getuid() != 0)
        QSKIP("a read-only mount needs root");
    {
        auto settings = Create();
        QVERIFY(settings->AllUser());
        settings->SetSettingstring("Where", "common");
    }
    if (!chosenBefore)
        QVERIFY(QFile::remove(PerUserDir() + "UserFlag.ini"));
    const QString shared = CommonUserDir().chopped(1);
    QCOMPARE(QProcess::execute("mount", {"--bind", shared, shared}), 0);
    auto unmount = qScopeGuard([&shared] { QProcess::execute("umount", {"-l", shared}); });
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,bind,ro", shared}), 0);
    {
        auto settings = Create();
        QVERIFY(settings->AllUser());
        QCOMPARE(settings->UserDataPath(), CommonUserDir());
        QCOMPARE(settings->GetSettingString("Where"), QString("common"));
        QVERIFY(settings->SettingsUnsaved());
        QCOMPARE(settings->FolderProblem(), QString::fromLocal8Bit(std::strerror(EROFS)));
        // A change holds for this run though it cannot be written.
        settings->SetSettingstring("Where", "changed");
        QCOMPARE(settings->GetSettingString("Where"), QString("changed"));
    }
    QCOMPARE(HermeticEnv::ReadFile(PerUserDir() + "UserFlag.ini"),
             chosenBefore ? QByteArray("[Flag]\nAllUsers=1\n") : QByteArray());
    QVERIFY(!QFileInfo::exists(PerUserDir() + "setting.dat"));
    unmount.dismiss();
    QCOMPARE(QProcess::execute("umount", {shared}), 0);
    auto settings = Create();
    QVERIFY(settings->AllUser());
    QVERIFY(settings->FolderProblem().isEmpty());
    QCOMPARE(settings->GetSettingString("Where"), QString("common"));
}

void TestKTSettings::noAllUserKeepsUserFilePerUser()
{
    WriteConst("Setting.NoAllUser=1\n");
    auto settings = Create();
    QVERIFY(!settings->AllUser());
    QCOMPARE(settings->UserDataPath(), PerUserDir());
    // The constant settles the question by itself, and no flag file is written that could outlive
    // it.
    QVERIFY(!settings->IsAllUserFlagExists());
}

void TestKTSettings::configWordDerivedFromExecutable()
{
    // Written directly because WriteConst would add App.ConfigPath, and its absence is what makes
    // the store derive the folder name.
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/const.dat", "[setting]\nSetting.NoAllUser=1\n");
    auto settings = Create();
    QString word = GetExeFileName();
    // Slashes must go, or the name would turn into several nested folders.
    word.replace('/', '_');
    QCOMPARE(settings->ConfigPathWord(), word);
    QCOMPARE(settings->UserDataPath(), m_env->DataHome() + "/" + word + "/");
    QVERIFY(QFileInfo::exists(settings->SettingFileName()));
    // On the day of the first start the number of days is 0.
    QCOMPARE(settings->GetRunDays(), 0);
}

void TestKTSettings::showAgainAnswers()
{
    auto settings = Create();
    // A message without an answer is shown, and its remembered result is 1.
    QVERIFY(settings->GetMessageShowAgainFlag(7));
    QCOMPARE(settings->GetMessageShowAgainResult(7), 1);
    settings->SetMessageShowAgainFlag(7, false);
    settings->SetMessageShowAgainResult(7, 6);
    // Opening a new store proves that the answers come from the file and not from memory.
    settings.reset();
    settings = Create();
    QVERIFY(!settings->GetMessageShowAgainFlag(7));
    QCOMPARE(settings->GetMessageShowAgainResult(7), 6);
    settings->ClearShowAgainFlag();
    QVERIFY(settings->GetMessageShowAgainFlag(7));
    QCOMPARE(settings->GetMessageShowAgainResult(7), 1);
    // The search text also matches the section name ShowAgainModuleResult, so neither section may
    // remain, not even as an empty heading.
    QVERIFY(!HermeticEnv::ReadFile(settings->SettingFileName()).contains("ShowAgain"));
}

void TestKTSettings::scrambledValuesRoundTrip()
{
    auto settings = Create();
    // The values cover plain ASCII, text with a character that takes two UTF-16 units, and the
    // empty string, which must be stored as empty.
    for (const QString& value : {QString("proxy-pass"), QString("Grüße 夏 \U0001F3B5"), QString()}) {
        settings->SetSettingsecString("Secret", value);
        const QString stored = settings->GetSettingString("Secret");
        QVERIFY(!value.isEmpty() || stored.isEmpty());
        // The first three characters serve as a sample: readable text must not appear in the
        // stored form.
        QVERIFY(value.isEmpty() || !stored.contains(value.left(3)));
        // The stored form is upper-case hexadecimal in whole pairs; the pattern also accepts the
        // empty value.
        QVERIFY(QRegularExpression("^([0-9A-F]{2})*$").match(stored).hasMatch());
        QCOMPARE(settings->GetSettingsecString("Secret"), value);
    }
    // A pair that is not hexadecimal reads as 32 before unscrambling.
    const quint32 mask = 0x003C0091;
    const QString good = TKTSettings::EncodeSecString("ab", mask);
    // 32 is hexadecimal 20, so replacing the first pair with zz or with 20 must decode to the same
    // text. The remaining pairs are still read.
    QCOMPARE(TKTSettings::DecodeSecString("zz" + good.mid(2), mask),
             TKTSettings::DecodeSecString("20" + good.mid(2), mask));
    QCOMPARE(TKTSettings::DecodeSecString(good, mask), QString("ab"));
}

void TestKTSettings::damagedFilesAreReadAsFarAsPossible_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF[setting]\r\nName=Grüße\r\n") << "Grüße";
    QByteArray utf16("\xFF\xFE");
    const QString text = "[setting]\nName=夏の歌\n";
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("utf-16 bom") << utf16 << "夏の歌";
    // When a key occurs twice, the first one wins.
    QTest::newRow("duplicate keys") << QByteArray("[setting]\nName=first\nName=second\n") << "first";
    // Sections with the same name are read as one, whatever their case, so a key in the second is
    // still found.
    QTest::newRow("duplicate sections") << QByteArray("[setting]\nA=1\n[SETTING]\nName=later\n") << "later";
    // The unclosed heading, the line without an equals sign and the line without a key are
    // skipped. Blanks around the key are dropped, but the one after the equals sign belongs to the
    // value in the user file.
    QTest::newRow("broken lines") << QByteArray("[setting\nName\n=x\n[setting]\n  Name = spaced\n")
                                  << " spaced";
    // An entry before the first heading belongs to no section and is not taken for a setting.
    QTest::newRow("missing section") << QByteArray("Name=orphan\n") << "";
    QTest::newRow("binary garbage") << QByteArray("\x00\xFF\xFE\x01[set\x00ting]\x9C\n\n\x80=\x81\n", 17)
                                    << "";
}

void TestKTSettings::damagedFilesAreReadAsFarAsPossible()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    HermeticEnv::WriteFile(CommonUserDir() + "setting.dat", bytes);
    // The flag file gets the same bytes. None of the rows contains a flag entry, so the decision
    // is made afresh and the common file written above is the one read.
    HermeticEnv::WriteFile(PerUserDir() + "UserFlag.ini", bytes);
    auto settings = Create();
    QCOMPARE(settings->GetSettingString("Name"), expected);
    QCOMPARE(settings->RunTimes(), 0);
    // The start counter was written into the repaired document, which reads back.
    QCOMPARE(Create()->RunTimes(), 1);
}

void TestKTSettings::valuesStayOneLineAndExact()
{
    auto settings = Create();
    // The trailing blank is part of the value and must survive saving and loading.
    settings->SetSettingstring("keyword0", "Text.AdvanceSearch Artist Album ");
    // Written unchanged, this value would open a ShowAgain section and plant a false start counter
    // in the file.
    settings->SetSettingstring("Injected", "x\r\n[ShowAgain]\r\n5=0\nRunTimes=999");
    settings.reset();
    settings = Create();
    QCOMPARE(settings->GetSettingString("keyword0"), QString("Text.AdvanceSearch Artist Album "));
    QVERIFY(settings->GetMessageShowAgainFlag(5));
    // The counter shows the one earlier start, not the 999 from inside the value.
    QCOMPARE(settings->RunTimes(), 1);
    // Line breaks turn into blanks, which keeps the value on its own line.
    QVERIFY(settings->GetSettingString("Injected").startsWith("x "));
}

// A hand-edited constant or language file may put blanks around "="; the
// program's own file keeps its values exactly (the search history relies on it).
void TestKTSettings::handEditedBlanksAroundEquals()
{
    WriteConst("SearchKeyURL =  http://h/results?q=\nPattern.title=\t<b>(.*)</b> \n");
    QDir().mkpath(m_env->ProgramDir() + "/lang");
    HermeticEnv::WriteFile(m_env->ProgramDir() + "/lang/Deutsch.lan", "[AppRes]\nStatus.Ready =  Bereit\n");
    auto settings = Create();
    QCOMPARE(settings->GetSettingString("SearchKeyURL"), QString("http://h/results?q="));
    // Just the blanks directly after the equals sign are dropped; the one at the end of the line
    // stays.
    QCOMPARE(settings->GetSettingString("Pattern.title"), QString("<b>(.*)</b> "));
    settings->SetSettingstring("Path.Languages", "lang");
    // The language is given as the file name without its extension, looked up in the folder named
    // by Path.Languages below the program folder.
    settings->SetSettingstring("Language", "Deutsch");
    QCOMPARE(settings->SlowGetLanguageString("AppRes", "Status.Ready", "x"), QString("Bereit"));
    // Blanks at both ends must survive in the user file, unlike the leading ones in the two files
    // above.
    settings->SetSettingstring("keyword1", " love ");
    settings.reset();
    QCOMPARE(Create()->GetSettingString("keyword1"), QString(" love "));
}

void TestKTSettings::unwritableUserFileKeepsValueInMemory()
{
    auto settings = Create();
    const QString file = settings->SettingFileName();
    // Kept to show later that the failed write did not touch the real file.
    const QByteArray before = HermeticEnv::ReadFile(file);
    KTDebugLog::SetFileName(m_env->Root() + "/debug.log");
    KTDebugLog::SetActive(true);

    // The folder can no longer take new files: a plain file stands where the temporary file would be made.
    const QString dir = settings->UserDataPath();
    // The folder is moved away whole, so its file can still be read under the new name.
    QVERIFY(QDir(dir).rename(dir, m_env->Root() + "/moved"));
    HermeticEnv::WriteFile(m_env->Root() + "/plain", "x");
    // The path ends in a slash, which is cut off so that the link itself takes the folder's place.
    QVERIFY(QFile::link(m_env->Root() + "/plain", dir.chopped(1)));

    settings->SetSettingstring("Language", "Deutsch");
    QCOMPARE(settings->GetSettingString("Language"), QString("Deutsch"));
    // The failed write is reported to a caller who asks for a save, while SetSettingstring above
    // just keeps the value.
    QVERIFY(!settings->UpdateSettingINI());
    const QByteArray log = HermeticEnv::ReadFile(m_env->Root() + "/debug.log");
    QVERIFY2(log.contains("[KTSettings] Cannot write"), log.constData());
    QCOMPARE(HermeticEnv::ReadFile(m_env->Root() + "/moved/setting.dat"), before);

    // The result is ignored; the call is made for the log line that a missing key leaves.
    settings->GetSettingString("Nowhere.Key");
    QVERIFY(HermeticEnv::ReadFile(m_env->Root() + "/debug.log").contains("Setting Not Found :Nowhere.Key"));
}

void TestKTSettings::singleton()
{
    QVERIFY(!SettingsExist());
    TKTSettings* first = GetSettings();
    // The file name counts just when the shared store is first created, so a later call with
    // another name gets the same object.
    QCOMPARE(GetSettings("ignored.dat"), first);
    QVERIFY(first->SettingFileName().endsWith("/setting.dat"));
    FreeSettings();
    QVERIFY(!SettingsExist());
}

void TestKTSettings::writesKeepWhatOthersWrote()
{
    auto settings = Create();
    settings->SetSettingstring("Mine", "1");
    settings->SetMessageShowAgainResult(24, 2);
    // Another process writes after this one read the file.
    const QString file = settings->SettingFileName();
    // The text is appended raw, so the file now has the setting section twice, and both parts have
    // to be kept.
    HermeticEnv::WriteFile(file, HermeticEnv::ReadFile(file) +
                                     "\n[setting]\nMusicSaveTo=/x\n[ShowAgainModuleResult]\n7=3\n");
    // This document plays the other process: it loads, changes one key this store wrote earlier,
    // adds another and saves, without the store being told.
    TKTIniDocument other;
    QVERIFY(other.LoadFromFile(file));
    other.WriteString("setting", "Mine", "theirs");
    other.WriteString("setting", "Gone", "soon");
    QVERIFY(other.SaveToFile(file));

    settings->SetSettingstring("Language", "Deutsch");
    // The held writes go out as one batch, which must merge with the file just as the single write
    // before it does.
    settings->BeginUpdate();
    settings->SetSettingstring("Skin", "Midnight");
    settings->SetMessageShowAgainFlag(5, false);
    settings->EndUpdate();

    TKTIniDocument disk;
    QVERIFY(disk.LoadFromFile(file));
    QCOMPARE(disk.ReadString("setting", "MusicSaveTo"), QString("/x"));
    QCOMPARE(disk.ReadString("setting", "Language"), QString("Deutsch"));
    QCOMPARE(disk.ReadString("setting", "Skin"), QString("Midnight"));
    // A key this process did not change since its last write is the other's.
    QCOMPARE(disk.ReadString("setting", "Mine"), QString("theirs"));
    QCOMPARE(disk.ReadString("ShowAgainModuleResult", "7"), QString("3"));
    QCOMPARE(disk.ReadString("ShowAgainModuleResult", "24"), QString("2"));
    QCOMPARE(disk.ReadString("ShowAgain", "5"), QString("0"));
    // The merging writes must not count further starts; one store was opened, so the counter is 1.
    QCOMPARE(disk.ReadString("setting", "RunTimes"), QString("1"));
    // After its write the store reads what the others wrote, too.
    QCOMPARE(settings->GetSettingString("MusicSaveTo"), QString("/x"));
    QCOMPARE(settings->GetSettingString("Mine"), QString("theirs"));

    // Clearing the answers clears them all, whoever gave them; answers given after it stay.
    settings->ClearShowAgainFlag();
    settings->SetMessageShowAgainResult(9, 2);
    // The same document is loaded again, so the checks below see the file after the clearing.
    QVERIFY(disk.LoadFromFile(file));
    QVERIFY(!disk.ValueExists("ShowAgainModuleResult", "7"));
    QVERIFY(!disk.ValueExists("ShowAgain", "5"));
    QCOMPARE(disk.ReadString("ShowAgainModuleResult", "9"), QString("2"));
    // Clearing touches the answers alone; a setting that this store never wrote itself is still
    // there.
    QCOMPARE(disk.ReadString("setting", "Gone"), QString("soon"));
}

void TestKTSettings::processesAtOnceLoseNothing_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<int>("rounds");
    QTest::newRow("two writers, many rounds") << 2 << 60;
    // With no rounds the children write no keys of their own, so the start counter is what they
    // compete for.
    QTest::newRow("ten starts at once") << 10 << 0;
    QTest::newRow("four writers, a few rounds") << 4 << 10;
}

void TestKTSettings::processesAtOnceLoseNothing()
{
    QFETCH(int, writers);
    QFETCH(int, rounds);
    // This store counts as a start too, so the final counter is writers plus one: 3 for two
    // writers and 11 for ten.
    auto settings = Create();
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < writers; ++w) {
        auto child = std::make_unique<QProcess>();
        // Messages from the children appear in the test's own output, which helps when one of them
        // fails.
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        // The test starts its own executable again; main recognises the first argument and runs
        // the writer instead of the tests. The order of the arguments must match
        // RunSettingsWriter.
        child->start(
            QCoreApplication::applicationFilePath(),
            {"--settings-writer", m_env->ProgramDir(), QString("W%1").arg(w), QString::number(rounds)});
        children.push_back(std::move(child));
    }
    // This process writes its own keys meanwhile, as a running window would.
    for (int i = 0; i < rounds; ++i) {
        settings->SetSettingstring(QString("Window.k%1").arg(i), QString("window %1").arg(i));
        // The answers live in another section than the settings, so the merge is tried on two
        // sections at once.
        settings->SetMessageShowAgainResult(100 + i, 2);
    }
    for (auto& child : children) {
        // The limit of two minutes is a guard against a hang, for example when a child waits for a
        // lock that is not released.
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
    }
    // This write comes after the children have ended, so it must not put back an older picture of
    // the file without their last keys.
    settings->SetSettingstring("Window.last", "at exit");

    TKTIniDocument disk;
    QVERIFY(disk.LoadFromFile(settings->SettingFileName()));
    // Each key has its own value, so a lost key and a mixed-up one both show. Two writers with 60
    // rounds leave 180 numbered settings to check.
    for (int i = 0; i < rounds; ++i) {
        QCOMPARE(disk.ReadString("setting", QString("Window.k%1").arg(i)), QString("window %1").arg(i));
        QCOMPARE(disk.ReadString("ShowAgainModuleResult", QString::number(100 + i)), QString("2"));
        for (int w = 0; w < writers; ++w)
            QCOMPARE(disk.ReadString("setting", QString("W%1.k%2").arg(w).arg(i)),
                     QString("W%1 %2").arg(w).arg(i));
    }
    QCOMPARE(disk.ReadString("setting", "Window.last"), QString("at exit"));
    // Every start counted, this one included.
    QCOMPARE(disk.ReadString("setting", "RunTimes"), QString::number(writers + 1));
}

void TestKTSettings::linkedUserFileIsWrittenThrough()
{
    // The user keeps the real file elsewhere (a synced folder) and links it in.
    const QString real = m_env->Root() + "/synced/tunewell.dat";
    HermeticEnv::WriteFile(real, "[setting]\nKept=1\n");
    QVERIFY(QDir().mkpath(CommonUserDir()));
    // A relative target counts from the folder that holds the link. Two levels up from
    // CommonUserDir() has to be the root of the environment for it to reach the real file.
    QVERIFY(QFile::link("../../synced/tunewell.dat", CommonUserDir() + "setting.dat"));
    {
        // The inner block closes the store before the files are examined.
        auto settings = Create();
        settings->SetSettingstring("Language", "Deutsch");
    }
    // Saving by renaming a new file onto this path would replace the link with a plain file and
    // cut off the real one.
    QVERIFY(QFileInfo(CommonUserDir() + "setting.dat").isSymLink());
    const QByteArray text = HermeticEnv::ReadFile(real);
    QVERIFY2(text.contains("Language=Deutsch") && text.contains("Kept=1") && text.contains("RunTimes=1"),
             text.constData());
    // The lock lives beside the file it guards, not beside the link.
    QVERIFY(QFileInfo::exists(real + ".lock"));
    QVERIFY(!QFileInfo::exists(CommonUserDir() + "setting.dat.lock"));
}

namespace {

// A second process sharing the user file: counts its start, then writes
// rounds keys of its own, one write each.
int RunSettingsWriter(const QStringList& args)
{
    // Expected are the program, the switch, the program folder, the key prefix and the number of
    // rounds. Another count ends with 2, which the parent's exit code check catches.
    if (args.size() != 5)
        return 2;
    // Opening the store already counts the start, so the writer does its part even with 0 rounds.
    TKTSettings settings(QString(), args.at(2));
    const QString prefix = args.at(3);
    const int rounds = args.at(4).toInt();
    // The writes are not grouped with BeginUpdate, so each one goes to the file separately and can
    // fall between those of other processes.
    for (int i = 0; i < rounds; ++i)
        settings.SetSettingstring(QString("%1.k%2").arg(prefix).arg(i), QString("%1 %2").arg(prefix).arg(i));
    return 0;
}

} // namespace

// A hand-written main takes the place of the usual Qt Test macro because the writer role must be
// split off before the tests start.
int main(int argc, char** argv)
{
    // The application object has to exist first: its argument list is read next, and the test asks
    // it for the path of the executable.
    QCoreApplication app(argc, argv);
    // value(1) gives an empty string when there is no argument, so an ordinary test run needs no
    // length check.
    if (app.arguments().value(1) == QLatin1String("--settings-writer"))
        return RunSettingsWriter(app.arguments());
    TestKTSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_KTSettings.moc"
