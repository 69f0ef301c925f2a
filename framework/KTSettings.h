// TKTSettings: the program's one settings store. Every named setting is
// answered from a stack of layers (engine overwrites, the user's file, the
// branded and plain constant files, engine defaults); only the user's file is
// ever written, at once, through a temporary file and a rename. Other
// processes (a second instance, the command-line tool) write the same file:
// each write re-reads it under a lock and puts in only the values this
// process changed, so nobody's change is written over.
#pragma once

#include "KTIniDocument.h"
#include "KTSettingKey.h"
#include "KTStrings.h"
#include "KTUtils.h"

#include <QHash>
#include <QString>

// The two lists the engine contributes: forced values (consulted first) and
// defaults (consulted last). Without a registered engine both layers are skipped.
class IKTSettingLayers
{
public:
    virtual ~IKTSettingLayers() = default;
    virtual const TNameValueList& SettingOverwrite() const = 0;
    virtual const TNameValueList& SettingDefault() const = 0;
};

void SetSettingLayers(IKTSettingLayers* layers);
IKTSettingLayers* GetSettingLayers();

class TKTSettings
{
public:
    // settingFile empty: "setting.dat" for the user and "const.dat" beside the
    // program. programDir empty: the executable's folder.
    explicit TKTSettings(const QString& settingFile = QString(), const QString& programDir = QString());
    ~TKTSettings();
    TKTSettings(const TKTSettings&) = delete;
    TKTSettings& operator=(const TKTSettings&) = delete;

    QString GetSettingString(const QString& strName);
    // The value the program shipped with (the branded, then the plain constant
    // file), whatever the user's file or an update answer holds.
    QString GetShippedString(const QString& strName) const { return ConstValue(strName); }
    bool GetSettingExists(const QString& strName);
    int GetSettingInteger(const QString& strName);
    double GetSettingFloat(const QString& strName);
    bool GetSettingBool(const QString& strName);
    // Leaves rect as the caller initialised it unless the value has four fields.
    bool GetSettingRect(const QString& strName, TRect& rect);
    TRect GetSettingRect(const QString& strName, const TRect& fallback = {});

    void SetSettingstring(const QString& strName, const QString& strValue);
    // Takes the user's own value away (an empty one stays a value): the
    // constants' value is read again.
    void RemoveSetting(const QString& strName);
    void SetSettingInteger(const QString& strName, int iValue);
    void SetSettingFloat(const QString& strName, double fValue);
    void SetSettingBool(const QString& strName, bool ibValue);
    void SetSettingRect(const QString& strName, const TRect& rcValue);

    // A declared key's value, or its default while no layer holds one or the
    // value is blank. A flag otherwise reads as GetSettingBool does; a number
    // that is not one is the default too. Writes store what the untyped
    // setters store ("1"/"0", decimal, the text as given).
    bool GetSetting(const TSettingKey<bool>& key);
    int GetSetting(const TSettingKey<int>& key);
    QString GetSetting(const TSettingKey<QString>& key);
    void SetSetting(const TSettingKey<bool>& key, bool value);
    void SetSetting(const TSettingKey<int>& key, int value);
    void SetSetting(const TSettingKey<QString>& key, const QString& value);

    QString GetSettingsecString(const QString& strName);
    void SetSettingsecString(const QString& strName, const QString& strValue);

    bool GetMessageShowAgainFlag(int iNumber) const;
    void SetMessageShowAgainFlag(int iNumber, bool bValue);
    int GetMessageShowAgainResult(int iNumber) const;
    void SetMessageShowAgainResult(int iNumber, int iValue);
    void ClearShowAgainFlag();

    bool IsAllUserFlagExists() const;
    bool GetAllUserFlag() const;
    void SetAllUserFlag(bool bValue);
    bool IsAllUserPathWriteable() const;
    // Why the all-users folder the person chose cannot be written (empty
    // when it can, or was not chosen). With SettingsUnsaved its settings are
    // read but changes last only for this run; without, this run uses the
    // per-user folder.
    QString FolderProblem() const { return FFolderProblem; }
    bool SettingsUnsaved() const { return FSettingsUnsaved; }
    // The person agrees to a folder of their own: from the next start on
    // the per-user folder is used, with the settings read now copied there.
    bool UseOwnFolderFromNextStart(QString* error = nullptr);

    void BeginUpdate();
    void EndUpdate();
    // Writes this process's changes into the user file unless updates are
    // held; false when it could not be written (the changes stay pending and
    // go with the next write).
    bool UpdateSettingINI();

    int GetRunDays() const;
    QString SlowGetLanguageString(const QString& strSection, const QString& strValue,
                                  const QString& strDefault);

    bool AllUser() const { return FAllUser; }
    void SetAllUser(bool value);
    QString UserDataPath() const { return FUserDataPath; }
    int RunTimes() const { return FRunTimes; }
    bool NoCache() const { return FNoCache; }
    void SetNoCache(bool value) { FNoCache = value; }

    QString ConstDataPath() const { return FConstDataPath; }
    QString UserDataPathCurrentUser() const { return FUserDataPathCurrentUser; }
    QString UserDataPathAllUsers() const { return FUserDataPathAllUsers; }
    QString ConfigPathWord() const { return FConfigPathWord; }
    QString SettingFileName() const { return FUserDataPath + FSettingFilename; }

    // Builds the scrambled text of a value, and back; public for tests.
    static QString EncodeSecString(const QString& value, quint32 mask);
    static QString DecodeSecString(const QString& stored, quint32 mask);

private:
    QString ConstValue(const QString& name) const;
    // The stored text of a declared key; empty when absent or blank.
    QString DeclaredText(QLatin1String name);
    QString UserFlagFileName() const;
    void DecideAllUser();
    // Why the all-users folder cannot be written; empty when it can.
    QString AllUserFolderProblem() const;
    void ReloadUserFileIfUncached();
    // Records a change of this process, to be merged into the file.
    void Changed(const QString& section, const QString& key);
    void ApplyPending(TKTIniDocument& document) const;
    // Re-reads the file and writes it back with the pending changes; the
    // caller holds the file's lock (or could not get it).
    bool MergeIntoFile(const QString& file);
    void CountStart();

    bool FAllUser = false;
    QString FFolderProblem;
    bool FSettingsUnsaved = false;
    TKTIniDocument FConstValueIni;
    TKTIniDocument FOemValueIni;
    TKTIniDocument FSettingIni;
    QString FConstDataPath;
    QString FUserDataPath;
    QString FUserDataPathCurrentUser;
    QString FUserDataPathAllUsers;
    qint32 FRunTimes = 0;
    quint32 FEncodeMask = 0;
    bool FUpdating = false;
    QString FConfigPathWord;
    QString FSettingFilename;
    bool FNoCache = false;
    bool FUserFileOpen = false;
    QString FConstFilename;
    // Keys changed since the last write ("section" and "key" as given, found
    // by their case-folded pair), and sections erased, in the order it matters:
    // erasing comes first, the keys set after it then stand.
    struct TPendingKey
    {
        QString Section;
        QString Key;
    };
    QHash<QString, TPendingKey> FPendingKeys;
    QHash<QString, QString> FErasedSections;
};

// The process-wide store, created by the first call (later calls ignore the argument).
TKTSettings* GetSettings(const QString& fileName = QString());
// Creates the process-wide store for another program folder (tests, tools); replaces none.
TKTSettings* InitSettings(const QString& fileName, const QString& programDir);
void FreeSettings();
// Whether creating the store counts a program start ("RunTimes"); true
// unless a tool that only reads the settings says otherwise first.
void SetCountProgramStart(bool value);
bool SettingsExist();
