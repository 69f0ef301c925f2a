#include "KTSettings.h"

#include "KTDebugLog.h"
#include "KTProgramData.h"
#include "KTSettingKeys.h"
#include "KTSharedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("setting");
const QString kShowAgain = QStringLiteral("ShowAgain");
const QString kShowAgainResult = QStringLiteral("ShowAgainModuleResult");
const QString kUserFlagFile = QStringLiteral("UserFlag.ini");
const QString kLogTag = QStringLiteral("KTSettings");

// Both halves stay below 0x100 so that every scrambled unit keeps to two hex digits.
constexpr quint32 kEncodeMask = 0x005A00C3;

// Borrowed, not owned: the registered object must outlive its registration, or be replaced by null
// first. It is looked up on each read, so it may be registered after the store exists.
IKTSettingLayers* g_layers = nullptr;
std::unique_ptr<TKTSettings> g_settings;
bool g_countStart = true;

// Expands the mask into eight repeating XOR keys, each one byte. With kEncodeMask the first two
// are 0xC3 and 0x5A, and the third is (0x5A * 7 + 0xC3 + 2 * 13) & 0xFF = 851 & 0xFF = 0x53.
// Stored values depend on this sequence: changing it makes those already in users' files
// unreadable.
std::array<quint16, 8> KeyWords(quint32 mask)
{
    std::array<quint16, 8> keys{};
    keys[0] = quint16(mask & 0xFF);
    keys[1] = quint16((mask >> 16) & 0xFF);
    for (size_t i = 2; i < keys.size(); ++i)
        keys[i] = quint16((keys[i - 1] * 7 + keys[i - 2] + i * 13) & 0xFF);
    return keys;
}

bool CreateFolder(const QString& folder)
{
    return QDir().mkpath(folder);
}

} // namespace

void SetSettingLayers(IKTSettingLayers* layers)
{
    g_layers = layers;
}

IKTSettingLayers* GetSettingLayers()
{
    return g_layers;
}

TKTSettings::TKTSettings(const QString& settingFile, const QString& programDir)
{
    FSettingFilename = settingFile.isEmpty() ? QStringLiteral("setting.dat") : settingFile;
    // A given name serves for both files, which then differ only by folder; the branded file is
    // that name with "oem." in front.
    FConstFilename = settingFile.isEmpty() ? QStringLiteral("const.dat") : settingFile;

    FConstDataPath = programDir.isEmpty() ? GetProgramDataDir() : IncludeBackslash(GetLongPath(programDir));
    FConstValueIni.SetHandEdited(true);
    FOemValueIni.SetHandEdited(true);
    FConstValueIni.LoadFromFile(FConstDataPath + FConstFilename);
    FOemValueIni.LoadFromFile(FConstDataPath + QLatin1String("oem.") + FConstFilename);

    // Only the constant files can be asked here, since the user's folder is what this word
    // decides.
    FConfigPathWord = ConstValue(QStringLiteral("App.ConfigPath"));
    if (FConfigPathWord.isEmpty()) {
        // Without a configured word the executable's name stands in, flattened to a single folder
        // name: "/a/b" would become "_a_b".
        FConfigPathWord = GetExeFileName();
        for (const QChar c : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
            FConfigPathWord.replace(c, QLatin1Char('_'));
    }
    FUserDataPathCurrentUser =
        IncludeBackslash(JoinPath(GetUserShellFolder(QStringLiteral("AppData")), FConfigPathWord));
    FUserDataPathAllUsers =
        IncludeBackslash(JoinPath(GetCommonShellFolder(QStringLiteral("Common AppData")), FConfigPathWord));

    FEncodeMask = kEncodeMask;

    // Needs both candidate folders and the constant files from above; it sets FUserDataPath and
    // loads the user's file, which the run count below reads.
    DecideAllUser();

    FRunTimes = GetSettingInteger(KTKey::RunTimes);
    // Tools that share the file (the command line) read it without counting a
    // start: the window's first-start rules depend on the count.
    if (g_countStart)
        CountStart();
}

void TKTSettings::CountStart()
{
    // Read and raised under the lock: two starts at once (a second start
    // handing over to the first) must both count.
    TKTSharedFile shared(FUserDataPath + FSettingFilename);
    QString why;
    if (!shared.Lock(&why))
        KTDebugLog::Log(QStringLiteral("Cannot lock ") + shared.Target() + QLatin1String(": ") + why,
                        kLogTag);
    // Taking the file's present state first makes the count below start from what another process
    // may just have written.
    if (FUserFileOpen) {
        TKTIniDocument fresh;
        if (fresh.LoadFromFile(shared.Target())) {
            ApplyPending(fresh);
            FSettingIni = std::move(fresh);
        }
    }
    // FRunTimes keeps the count before this start: on a first start it is 0 while the file
    // receives 1.
    FRunTimes = GetSettingInteger(KTKey::RunTimes);
    // Written directly rather than through SetSettingInteger, because that ends in
    // UpdateSettingINI, which opens the lock file a second time and would wait for the lock
    // already held here until it timed out.
    FSettingIni.WriteString(kSection, KTKey::RunTimes, QString::number(FRunTimes + 1));
    Changed(kSection, KTKey::RunTimes);
    if (!FUpdating && FUserFileOpen)
        MergeIntoFile(shared.Target());
}

// Nothing is written on destruction: changes still held by BeginUpdate, or left over from a failed
// write, are lost with the object.
TKTSettings::~TKTSettings() = default;

// Looks in the constant files only, the branded one first, so it works before the user's file is
// open and ignores the engine's layers.
QString TKTSettings::ConstValue(const QString& name) const
{
    if (FOemValueIni.ValueExists(kSection, name))
        return FOemValueIni.ReadString(kSection, name);
    return FConstValueIni.ReadString(kSection, name);
}

QString TKTSettings::UserFlagFileName() const
{
    return FUserDataPathCurrentUser + kUserFlagFile;
}

void TKTSettings::DecideAllUser()
{
    if (StrToIntDefault(ConstValue(QStringLiteral("Setting.NoAllUser")), 0) != 0) {
        SetAllUser(false);
        return;
    }
    CreateFolder(FUserDataPathCurrentUser);
    const bool flagged = IsAllUserFlagExists();
    if (flagged && !GetAllUserFlag()) {
        SetAllUser(false);
        return;
    }
    const QString problem = AllUserFolderProblem();
    if (problem.isEmpty()) {
        if (!flagged)
            SetAllUserFlag(true);
        SetAllUser(true);
        return;
    }
    // The settings everybody shares stay in use while they can be read, and
    // the choice of folder stays the person's: the flag is not rewritten,
    // so the shared folder is used again once it can be written.
    const QFileInfo shared(FUserDataPathAllUsers + FSettingFilename);
    if (shared.isFile() && shared.isReadable()) {
        FFolderProblem = problem;
        FSettingsUnsaved = true;
        SetAllUser(true);
        return;
    }
    if (flagged)
        FFolderProblem = problem;
    else
        SetAllUserFlag(false);
    SetAllUser(false);
}

QString TKTSettings::AllUserFolderProblem() const
{
    if (!CreateFolder(FUserDataPathAllUsers) || !QFileInfo(FUserDataPathAllUsers).isDir())
        return QStringLiteral("it cannot be created");
    if (::access(QFile::encodeName(FUserDataPathAllUsers).constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

bool TKTSettings::UseOwnFolderFromNextStart(QString* error)
{
    // What the shared file holds goes along, so that nothing seems lost.
    if (FAllUser && QFileInfo::exists(SettingFileName())) {
        TKTIniDocument current;
        if (!current.LoadFromFile(SettingFileName())) {
            if (error)
                *error = current.ErrorString();
            return false;
        }
        ApplyPending(current);
        if (!current.SaveToFile(FUserDataPathCurrentUser + FSettingFilename)) {
            if (error)
                *error = current.ErrorString();
            return false;
        }
    }
    TKTIniDocument flags;
    flags.LoadFromFile(UserFlagFileName());
    flags.WriteBool(QStringLiteral("Flag"), QStringLiteral("AllUsers"), false);
    if (!flags.SaveToFile(UserFlagFileName())) {
        if (error)
            *error = flags.ErrorString();
        return false;
    }
    return true;
}

void TKTSettings::SetAllUser(bool value)
{
    FAllUser = value;
    const QString folder = value ? FUserDataPathAllUsers : FUserDataPathCurrentUser;
    CreateFolder(folder);
    FUserDataPath = IncludeBackslash(GetLongPath(folder));
    // Emptied first so that no value from the previous folder survives if the new file cannot be
    // loaded.
    FSettingIni.Clear();
    const QString file = FUserDataPath + FSettingFilename;
    if (!QFileInfo::exists(file) && !WriteTextFile(QStringLiteral(" "), file))
        KTDebugLog::Log(QStringLiteral("Cannot create ") + file + QLatin1String("; settings stay in memory"),
                        kLogTag);
    FSettingIni.LoadFromFile(file);
    // Set even when the file could not be created: reads then use the document in memory, and
    // later changes still attempt a write.
    FUserFileOpen = true;
}

bool TKTSettings::IsAllUserFlagExists() const
{
    TKTIniDocument flags;
    flags.LoadFromFile(UserFlagFileName());
    return flags.ValueExists(QStringLiteral("Flag"), QStringLiteral("AllUsers"));
}

bool TKTSettings::GetAllUserFlag() const
{
    TKTIniDocument flags;
    flags.LoadFromFile(UserFlagFileName());
    return flags.ReadBool(QStringLiteral("Flag"), QStringLiteral("AllUsers"), true);
}

// Loads the flag file before changing it, so other entries in it are kept. This only stores the
// choice; the running store changes folder through SetAllUser.
void TKTSettings::SetAllUserFlag(bool bValue)
{
    TKTIniDocument flags;
    flags.LoadFromFile(UserFlagFileName());
    flags.WriteBool(QStringLiteral("Flag"), QStringLiteral("AllUsers"), bValue);
    if (!flags.SaveToFile(UserFlagFileName()))
        KTDebugLog::Log(QStringLiteral("Cannot write ") + UserFlagFileName() + QLatin1String(": ") +
                            flags.ErrorString(),
                        kLogTag);
}

// Creates the shared folder as a side effect, since a missing folder could not be tested.
bool TKTSettings::IsAllUserPathWriteable() const
{
    return CreateFolder(FUserDataPathAllUsers) && IsFolderWritable(FUserDataPathAllUsers);
}

void TKTSettings::ReloadUserFileIfUncached()
{
    if (!FNoCache || !FUserFileOpen)
        return;
    // What this process changed and could not write yet stays in effect.
    TKTIniDocument fresh;
    fresh.LoadFromFile(FUserDataPath + FSettingFilename);
    ApplyPending(fresh);
    // Must come last: ApplyPending takes the pending values from the old FSettingIni.
    FSettingIni = std::move(fresh);
}

// Records only which key changed, not its value; ApplyPending reads the value from FSettingIni at
// write time, so several changes to one key leave one entry and the latest value wins. The newline
// keeps pairs such as "ab" + "c" and "a" + "bc" apart.
void TKTSettings::Changed(const QString& section, const QString& key)
{
    FPendingKeys.insert(section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded(), {section, key});
}

void TKTSettings::ApplyPending(TKTIniDocument& document) const
{
    for (const QString& section : FErasedSections)
        document.EraseSection(section);
    for (const TPendingKey& pending : FPendingKeys) {
        // A recorded key that is no longer in memory counts as removed, so it is deleted from the
        // target as well.
        if (FSettingIni.ValueExists(pending.Section, pending.Key))
            document.WriteString(pending.Section, pending.Key,
                                 FSettingIni.ReadString(pending.Section, pending.Key));
        else
            document.DeleteKey(pending.Section, pending.Key);
    }
}

bool TKTSettings::MergeIntoFile(const QString& file)
{
    TKTIniDocument merged;
    // A file that is there but cannot be read holds nothing to keep.
    if (!merged.LoadFromFile(file) && QFileInfo::exists(file))
        merged = FSettingIni;
    // When no file exists, merged is empty at this point and the new file receives just the
    // pending changes.
    ApplyPending(merged);
    if (!merged.SaveToFile(file)) {
        KTDebugLog::Log(QStringLiteral("Cannot write ") + file + QLatin1String(" (") + merged.ErrorString() +
                            QLatin1String("); the value stays in effect for this run"),
                        kLogTag);
        return false;
    }
    // Now also holding what the others wrote.
    FSettingIni = std::move(merged);
    // Cleared only after a successful save; the early return above leaves both lists intact for
    // the next write.
    FPendingKeys.clear();
    FErasedSections.clear();
    return true;
}

QString TKTSettings::GetSettingString(const QString& strName)
{
    if (g_layers && g_layers->SettingOverwrite().Contains(strName))
        return g_layers->SettingOverwrite().Value(strName);
    if (FUserFileOpen) {
        ReloadUserFileIfUncached();
        // Existence decides, not content: a key stored with an empty value still hides the layers
        // below.
        if (FSettingIni.ValueExists(kSection, strName))
            return FSettingIni.ReadString(kSection, strName);
    }
    if (FOemValueIni.ValueExists(kSection, strName))
        return FOemValueIni.ReadString(kSection, strName);
    if (FConstValueIni.ValueExists(kSection, strName))
        return FConstValueIni.ReadString(kSection, strName);
    if (g_layers && g_layers->SettingDefault().Contains(strName))
        return g_layers->SettingDefault().Value(strName);
    KTDebugLog::Log(QStringLiteral("Setting Not Found :") + strName, kLogTag);
    return QString();
}

// Walks the same layers as GetSettingString but logs nothing for a missing name. Both need the
// same order and conditions to agree.
bool TKTSettings::GetSettingExists(const QString& strName)
{
    if (g_layers && g_layers->SettingOverwrite().Contains(strName))
        return true;
    if (FUserFileOpen) {
        ReloadUserFileIfUncached();
        if (FSettingIni.ValueExists(kSection, strName))
            return true;
    }
    return FOemValueIni.ValueExists(kSection, strName) || FConstValueIni.ValueExists(kSection, strName) ||
           (g_layers && g_layers->SettingDefault().Contains(strName));
}

int TKTSettings::GetSettingInteger(const QString& strName)
{
    return StrToIntDefault(GetSettingString(strName), 0);
}

double TKTSettings::GetSettingFloat(const QString& strName)
{
    // Written with "." (so a file survives a change of locale); the locale's own
    // form is accepted too, as a user may have typed it.
    const QString text = GetSettingString(strName).trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (ok)
        return value;
    QLocale locale;
    // Refuses grouped digits: where "." groups thousands, "1,5" gives 1.5 but "1.234.567" fails
    // and yields 0.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    value = locale.toDouble(text, &ok);
    return ok ? value : 0.0;
}

bool TKTSettings::GetSettingBool(const QString& strName)
{
    // Any nonzero integer is true; a missing setting reads as 0, hence false.
    return GetSettingInteger(strName) != 0;
}

bool TKTSettings::GetSettingRect(const QString& strName, TRect& rect)
{
    return StrToRect(GetSettingString(strName), rect);
}

TRect TKTSettings::GetSettingRect(const QString& strName, const TRect& fallback)
{
    TRect rect = fallback;
    GetSettingRect(strName, rect);
    return rect;
}

void TKTSettings::SetSettingstring(const QString& strName, const QString& strValue)
{
    // Start-up writes back values such as the language that rarely change:
    // an unchanged value costs no rewrite of the file.
    const bool stored = FSettingIni.ValueExists(kSection, strName);
    // Compares with the user's document only, so a value equal to the shipped one is still stored.
    // An empty value for a key the user's file lacks is dropped, and the lower layers go on
    // answering for it.
    if (stored ? FSettingIni.ReadString(kSection, strName) == strValue : strValue.isEmpty())
        return;
    FSettingIni.WriteString(kSection, strName, strValue);
    Changed(kSection, strName);
    UpdateSettingINI();
}

void TKTSettings::RemoveSetting(const QString& strName)
{
    if (!FSettingIni.ValueExists(kSection, strName))
        return;
    FSettingIni.DeleteKey(kSection, strName);
    Changed(kSection, strName);
    UpdateSettingINI();
}

void TKTSettings::SetSettingInteger(const QString& strName, int iValue)
{
    SetSettingstring(strName, QString::number(iValue));
}

void TKTSettings::SetSettingFloat(const QString& strName, double fValue)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 15 significant digits without grouping, so 45000.25 is stored as "45000.25" and
    // GetSettingFloat reads it back in any locale.
    SetSettingstring(strName, c.toString(fValue, 'g', 15));
}

void TKTSettings::SetSettingBool(const QString& strName, bool ibValue)
{
    SetSettingstring(strName, ibValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKTSettings::SetSettingRect(const QString& strName, const TRect& rcValue)
{
    SetSettingstring(strName, RectToStr(rcValue));
}

QString TKTSettings::DeclaredText(QLatin1String name)
{
    // Asked first, so that a key left to its default is not logged as missing.
    return GetSettingExists(name) ? GetSettingString(name).trimmed() : QString();
}

bool TKTSettings::GetSetting(const TSettingKey<bool>& key)
{
    const QString text = DeclaredText(key.Name);
    return text.isEmpty() ? key.Default() : StrToIntDefault(text, 0) != 0;
}

int TKTSettings::GetSetting(const TSettingKey<int>& key)
{
    return StrToIntDefault(DeclaredText(key.Name), key.Default());
}

QString TKTSettings::GetSetting(const TSettingKey<QString>& key)
{
    if (DeclaredText(key.Name).isEmpty())
        return key.Default();
    return GetSettingString(key.Name);
}

void TKTSettings::SetSetting(const TSettingKey<bool>& key, bool value)
{
    SetSettingBool(key.Name, value);
}

void TKTSettings::SetSetting(const TSettingKey<int>& key, int value)
{
    SetSettingInteger(key.Name, value);
}

void TKTSettings::SetSetting(const TSettingKey<QString>& key, const QString& value)
{
    SetSettingstring(key.Name, value);
}

QString TKTSettings::EncodeSecString(const QString& value, quint32 mask)
{
    // Units above 0xFF are carried as their UTF-8 bytes, so every scrambled unit
    // fits two hexadecimal digits and reading restores any text.
    const auto keys = KeyWords(mask);
    const QByteArray bytes = value.toUtf8();
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Key selection starts at index 1, not 0: with kEncodeMask the letter "A" (0x41) is XORed
        // with 0x5A and stored as "1B". DecodeSecString starts its counter n at 1 to match.
        const quint16 unit = quint8(bytes.at(i)) ^ keys[size_t(i + 1) % 8];
        out += QStringLiteral("%1").arg(unit, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString TKTSettings::DecodeSecString(const QString& stored, quint32 mask)
{
    const auto keys = KeyWords(mask);
    QByteArray bytes;
    for (qsizetype i = 0, n = 1; i < stored.size(); i += 2, ++n) {
        bool ok = false;
        quint16 unit = quint16(QStringView(stored).mid(i, 2).toUInt(&ok, 16));
        // A pair that is not hexadecimal is replaced by 32 before the XOR, so one damaged pair
        // spoils its own byte and the following ones stay aligned.
        if (!ok)
            unit = 32;
        bytes.append(char((unit ^ keys[size_t(n) % 8]) & 0xFF));
    }
    return QString::fromUtf8(bytes);
}

QString TKTSettings::GetSettingsecString(const QString& strName)
{
    return DecodeSecString(GetSettingString(strName), FEncodeMask);
}

void TKTSettings::SetSettingsecString(const QString& strName, const QString& strValue)
{
    SetSettingstring(strName, EncodeSecString(strValue, FEncodeMask));
}

bool TKTSettings::GetMessageShowAgainFlag(int iNumber) const
{
    // Read from the user's document alone, without the other layers or the uncached reload. A
    // message with no entry counts as still to be shown.
    return FSettingIni.ReadBool(kShowAgain, QString::number(iNumber), true);
}

void TKTSettings::SetMessageShowAgainFlag(int iNumber, bool bValue)
{
    FSettingIni.WriteBool(kShowAgain, QString::number(iNumber), bValue);
    Changed(kShowAgain, QString::number(iNumber));
    UpdateSettingINI();
}

int TKTSettings::GetMessageShowAgainResult(int iNumber) const
{
    return FSettingIni.ReadInteger(kShowAgainResult, QString::number(iNumber), 1);
}

void TKTSettings::SetMessageShowAgainResult(int iNumber, int iValue)
{
    FSettingIni.WriteInteger(kShowAgainResult, QString::number(iNumber), iValue);
    Changed(kShowAgainResult, QString::number(iNumber));
    UpdateSettingINI();
}

void TKTSettings::ClearShowAgainFlag()
{
    for (const QString& section : {kShowAgain, kShowAgainResult}) {
        FSettingIni.EraseSection(section);
        const QString folded = section.toCaseFolded();
        FErasedSections.insert(folded, section);
        // The erasure already covers keys recorded earlier in this section. A key set afterwards
        // is recorded anew, and ApplyPending writes it after erasing.
        FPendingKeys.removeIf(
            [&](const auto& entry) { return entry.value().Section.toCaseFolded() == folded; });
    }
    UpdateSettingINI();
}

void TKTSettings::BeginUpdate()
{
    // A plain flag, not a counter: the first EndUpdate ends the hold even if BeginUpdate was
    // called twice. Reads see the held changes meanwhile.
    FUpdating = true;
}

void TKTSettings::EndUpdate()
{
    FUpdating = false;
    UpdateSettingINI();
}

bool TKTSettings::UpdateSettingINI()
{
    // True here means nothing failed, not that something was written; held changes stay recorded
    // until EndUpdate.
    if (FUpdating || !FUserFileOpen)
        return true;
    if (FPendingKeys.isEmpty() && FErasedSections.isEmpty())
        return true;
    TKTSharedFile shared(FUserDataPath + FSettingFilename);
    QString why;
    if (!shared.Lock(&why))
        KTDebugLog::Log(QStringLiteral("Cannot lock ") + shared.Target() + QLatin1String(": ") + why,
                        kLogTag);
    // The merge goes ahead even without the lock. If it was obtained, shared keeps it until this
    // function returns, covering both the re-read and the save.
    return MergeIntoFile(shared.Target());
}

int TKTSettings::GetRunDays() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int days = 0;
    for (const QString& folder : {FConstDataPath, FUserDataPathCurrentUser, FUserDataPathAllUsers}) {
        const auto created = GetFileCreationTime(folder);
        if (!created)
            continue;
        // The oldest folder gives the result, in whole days: 172799 seconds count as 1. A creation
        // time in the future is negative and leaves the 0.
        days = qMax(days, int(created->toUTC().secsTo(now) / 86400));
    }
    return days;
}

QString TKTSettings::SlowGetLanguageString(const QString& strSection, const QString& strValue,
                                           const QString& strDefault)
{
    QString language = GetSettingString(KTKey::LanguageForce);
    if (language.isEmpty())
        language = GetSettingString(KTKey::Language);
    if (language.isEmpty())
        language = QStringLiteral("English");
    const QString folder = GetSetting(KTKey::PathLanguages);
    TKTIniDocument lan;
    lan.SetHandEdited(true);
    lan.LoadFromFile(
        JoinPath(JoinPath(FConstDataPath, folder), SafeFileName(language + QLatin1String(".lan"))));
    return lan.ReadString(strSection, strValue, strDefault);
}

TKTSettings* GetSettings(const QString& fileName)
{
    // g_settings is assigned only once the constructor has finished, so SettingsExist still
    // answers false while it runs.
    if (!g_settings)
        g_settings = std::make_unique<TKTSettings>(fileName);
    return g_settings.get();
}

TKTSettings* InitSettings(const QString& fileName, const QString& programDir)
{
    if (!g_settings)
        g_settings = std::make_unique<TKTSettings>(fileName, programDir);
    return g_settings.get();
}

void SetCountProgramStart(bool value)
{
    // Read once, in the constructor, so a later call affects only a store created after
    // FreeSettings.
    g_countStart = value;
}

void FreeSettings()
{
    // Pointers handed out earlier dangle after this; the next GetSettings builds a new store from
    // the files and counts a start again unless counting is off.
    g_settings.reset();
}

bool SettingsExist()
{
    return g_settings != nullptr;
}
