#include "KTEngineCore.h"

#include "KTDebugLog.h"
#include "KTMultiLangData.h"
#include "KTSettingKeys.h"
#include "KTUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QTextStream>
#include <QTime>
#include <QTimer>
#include <QVersionNumber>

#include <cstdio>

namespace {

// Set by the first engine constructed and cleared only by that engine's own destructor.
TKTEngineCore* g_engine = nullptr;

// A name chosen from a menu or a setting names a file in one folder; it can
// never lead out of it.
bool IsPlainName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\0')) &&
           name != QLatin1String("..");
}

// Strips one extension per pass. With two passes "Blue.nsf.skn" becomes "Blue.nsf" and then
// "Blue", while "Blue.skn" is already "Blue" after the first and the second changes nothing. Both
// forms can therefore yield the same name twice; SkinList filters that.
QStringList FileBaseNames(const QString& folder, const QString& mask, int extensions)
{
    QStringList files;
    ListFiles(JoinPath(folder, mask), files, false);
    QStringList names;
    for (QString name : std::as_const(files)) {
        for (int i = 0; i < extensions; ++i)
            name = ExtractFileNameNoExt(name);
        names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

TKTEngineCore* GetEngine()
{
    return g_engine;
}

TKTEngineCore::TKTEngineCore(QObject* parent) : QObject(parent)
{
    // Readers of the values themselves (the tool's "config get") see the folders in use.
    FSettingDefault.SetValue(KTKey::PathSkins.Name, KTKey::PathSkins.Default());
    FSettingDefault.SetValue(KTKey::PathLanguages.Name, KTKey::PathLanguages.Default());
    FDebug = KTDebugLog::IsActive();
    if (!g_engine) {
        g_engine = this;
        SetSettingLayers(this);
    }
}

TKTEngineCore::~TKTEngineCore()
{
    // A second engine never registered itself, so its end must not unhook the first.
    if (g_engine == this) {
        g_engine = nullptr;
        SetSettingLayers(nullptr);
    }
}

QString TKTEngineCore::ProgramDir() const
{
    // The path has to end in a separator: Channel appends a file name to it directly, and GetURL
    // chops its last character.
    return GetSettings()->ConstDataPath();
}

void TKTEngineCore::Loaded()
{
    FInLoaded = true;
    if (FSkinSupport) {
        const QString skin = GetSettings()->GetSettingString(KTKey::Skin);
        SetSkin(skin.isEmpty() ? QStringLiteral("Default") : skin);
    }
    // SetLanguageData must come before Loaded; without data the stored language is not applied
    // here.
    if (FLanguageData) {
        const QString language = GetSettings()->GetSettingString(KTKey::Language);
        SetLanguage(language.isEmpty() ? QStringLiteral("English") : language);
    }
    FInLoaded = false;
    // The zero timer lets the caller finish its own setup, such as connecting to the signals,
    // before InitPost runs. With this engine as context, the call is dropped if the engine is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { InitPost(); });
}

void TKTEngineCore::InitPost()
{
    emit LanguageChanged();
    emit SkinChanged();
    UpdateTitle();
    if (GetSettings()->GetSettingBool(KTKey::UpdateBeginAuto))
        AppUpdateAuto();
    // FInInited starts out true and falls only here, so InInited() still answers true during
    // AppUpdateAuto, and an override that skips this base body would leave it true.
    FInInited = false;
}

// ---------------------------------------------------------------- languages

void TKTEngineCore::SetLanguageData(TKTMultiLangData* data)
{
    // The data is not owned. The QPointer turns null when the object is deleted, which is why its
    // users test it first.
    FLanguageData = data;
    if (FLanguageData)
        FLanguageData->SetFallbackAppName(GetSettings()->GetSettingString(KTKey::AppName));
}

QStringList TKTEngineCore::LanguageList()
{
    if (FLanguageList.isEmpty()) {
        FLanguageList.append(QStringLiteral("English"));
        const QString folder = JoinPath(ProgramDir(), GetSettings()->GetSetting(KTKey::PathLanguages));
        for (const QString& name : FileBaseNames(folder, QStringLiteral("*.lan"), 1))
            if (name.compare(QLatin1String("English"), Qt::CaseInsensitive) != 0)
                FLanguageList.append(name);
    }
    return FLanguageList;
}

void TKTEngineCore::SetLanguage(const QString& value)
{
    if (!FLanguageData)
        return;
    const QString name = value.isEmpty() ? QStringLiteral("Default") : value;
    if (name == FLanguage)
        return;
    const QString file = JoinPath(JoinPath(ProgramDir(), GetSettings()->GetSetting(KTKey::PathLanguages)),
                                  name + QLatin1String(".lan"));
    if (IsPlainName(name) && QFileInfo(file).isFile()) {
        FLanguageData->LoadCurrentFromFile(file);
        FLanguage = name;
        FLanguageTranslator = FLanguageData->CurrentLanguageTranslator();
    } else {
        if (!FLanguage.isEmpty()) {
            FLanguageData->ClearCurrentAll();
            FLanguageData->ApplyClients();
        }
        FLanguageTranslator.clear();
        FLanguage = QStringLiteral("English");
    }
    // Applying the stored choice at start writes nothing: a tool that shares
    // the settings (or a missing language file) must not change the choice.
    if (!FInLoaded)
        GetSettings()->SetSettingstring(KTKey::Language, FLanguage);
    LanguageSelected();
    if (!FInLoaded)
        emit LanguageChanged();
    UpdateTitle();
}

// ---------------------------------------------------------------- skins

QStringList TKTEngineCore::SkinList()
{
    if (FSkinList.isEmpty()) {
        FSkinList.append(QStringLiteral("Default"));
        const QString folder = JoinPath(ProgramDir(), GetSettings()->GetSetting(KTKey::PathSkins));
        for (const QString& name : FileBaseNames(folder, QStringLiteral("*.skn"), 2)) {
            // A skin shipped in both forms is one choice, not two menu entries.
            const bool listed = std::any_of(FSkinList.begin(), FSkinList.end(), [&](const QString& other) {
                return other.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (!listed)
                FSkinList.append(name);
        }
    }
    return FSkinList;
}

void TKTEngineCore::SetSkin(const QString& value)
{
    if (!FSkinSupport)
        return;
    const QString name = value.isEmpty() ? QStringLiteral("Default") : value;
    if (name == FSkin)
        return;
    const QString folder = JoinPath(ProgramDir(), GetSettings()->GetSetting(KTKey::PathSkins));
    const QString framed = JoinPath(folder, name + QLatin1String(".skn"));
    const QString native = JoinPath(folder, name + QLatin1String(".nsf.skn"));
    if (IsPlainName(name) && QFileInfo(framed).isFile()) {
        ApplySkinFile(framed, true);
        FSkin = name;
    } else if (IsPlainName(name) && QFileInfo(native).isFile()) {
        ApplySkinFile(native, false);
        FSkin = name;
    } else {
        if (!FSkin.isEmpty())
            ApplySkinFile(QString(), false);
        FSkin = QStringLiteral("Default");
    }
    GetSettings()->SetSettingstring(KTKey::Skin, FSkin);
    SkinSelected();
    if (!FInLoaded)
        emit SkinChanged();
}

// ---------------------------------------------------------------- names and texts

QString TKTEngineCore::AppName()
{
    QString name;
    if (FLanguageData)
        FLanguageData->GetProp(QStringLiteral("AppRes"), QString(), QStringLiteral("AppName"), name);
    if (FLanguageData)
        FLanguageData->AppName(); // refreshes the cached name
    return name.isEmpty() ? GetSettings()->GetSettingString(KTKey::AppName) : name;
}

void TKTEngineCore::SetTitleIncludeVer(bool value)
{
    FTitleIncludeVer = value;
    UpdateTitle();
}

void TKTEngineCore::UpdateTitle()
{
    QString title = AppName();
    if (FTitleIncludeVer)
        title += QLatin1String("  ") + GetSettings()->GetSettingString(KTKey::AppVer);
    FAppTitle = title;
    // AppTitle() stays current even when automatic titles are off; only the window hook and the
    // signal are skipped.
    if (GetSettings()->GetSettingBool(KTKey::AppNoAutoTitle))
        return;
    ApplyTitle(title);
    emit TitleChanged();
}

QString TKTEngineCore::GetLibString(const QString& strName)
{
    QString value;
    if (FLanguageData)
        FLanguageData->GetProp(QStringLiteral("LibRes"), QString(), strName, value);
    return value;
}

QString TKTEngineCore::GetAppString(const QString& strName)
{
    QString value;
    if (FLanguageData)
        FLanguageData->GetProp(QStringLiteral("AppRes"), QString(), strName, value);
    return value;
}

QString TKTEngineCore::GetLibStringEx(const QString& strName, const QStringList& args)
{
    return FormatPlaceholders(GetLibString(strName), args);
}

QString TKTEngineCore::GetAppStringEx(const QString& strName, const QStringList& args)
{
    return FormatPlaceholders(GetAppString(strName), args);
}

int TKTEngineCore::ShowMessageEx(const QString& strName, const QStringList& args, int iNumber,
                                 TMsgDlgType dlgType, TMsgDlgButtons buttons, int iDefault, bool bLib)
{
    QString text = bLib ? GetLibString(strName) : GetAppString(strName);
    // A text that can't be found shows its own name instead of an empty box: "NoFile" from the
    // library texts reads "[LibRes]NoFile".
    if (text.isEmpty())
        text = (bLib ? QStringLiteral("[LibRes]") : QStringLiteral("[AppRes]")) + strName;
    text = FormatPlaceholders(text, args);

    TKTSettings* settings = GetSettings();
    // Number 0 marks a message that is always shown. For a silenced one, a nonzero iDefault takes
    // precedence over the remembered answer.
    if (iNumber != 0 && !settings->GetMessageShowAgainFlag(iNumber))
        return iDefault != 0 ? iDefault : settings->GetMessageShowAgainResult(iNumber);

    bool ticked = false;
    const int answer = RunMessageDialog(text, AppName(), dlgType, buttons, iNumber != 0, ticked);
    if (iNumber != 0 && ticked) {
        // The flag and the answer belong together: once the flag is off, later calls without an
        // iDefault return the stored answer.
        settings->BeginUpdate();
        settings->SetMessageShowAgainFlag(iNumber, false);
        settings->SetMessageShowAgainResult(iNumber, answer);
        settings->EndUpdate();
    }
    return answer;
}

void TKTEngineCore::ShowErrorMessage(const QString& strError, const QString& strErrorParam, bool bLib)
{
    // With number 0, an error can't be silenced.
    ShowMessageEx(strError, {strErrorParam}, 0, TMsgDlgType::mtError, mbOK, 0, bLib);
}

int TKTEngineCore::RunMessageDialog(const QString& text, const QString& caption, TMsgDlgType /*dlgType*/,
                                    TMsgDlgButtons buttons, bool /*showAgainBox*/, bool& showAgainTicked)
{
    // Without a window the message goes to standard error and the affirmative button answers.
    showAgainTicked = false;
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(plain));
    // OK is tested before Yes, and a set with neither button gets mrNone.
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbYes)
        return mrYes;
    return mrNone;
}

// ---------------------------------------------------------------- web pages

QString TKTEngineCore::GetURL(const QString& strPage, bool bAddParams)
{
    TKTSettings* settings = GetSettings();
    QString url = settings->GetSettingString(KTKey::URLPrefix + strPage);
    // The trailing separator is dropped, so "%exepath%/help.htm" does not end up with two.
    url.replace(QLatin1String("%exepath%"), ProgramDir().chopped(1), Qt::CaseInsensitive);
    // A page without an address goes to the redirect address, where ACTION still names the page
    // that was asked for.
    if (url.trimmed().isEmpty())
        url = settings->GetSettingString(KTKey::URLRedirect);
    // The prefix covers https too. Other addresses, such as local files, stay without parameters.
    if (bAddParams && StartsWithText(url, QStringLiteral("http")))
        url = AppendUrlQuery(url, QStringLiteral("ACTION=") + strPage + QLatin1Char('&') + GetURLParam());
    return url;
}

QString TKTEngineCore::GetURLParam()
{
    TKTSettings* settings = GetSettings();
    QString pid = settings->GetSettingString(KTKey::AppPID);
    if (pid.isEmpty())
        pid = settings->GetSettingString(KTKey::AppMagicWord);
    // Only the two leading numbers are kept, as integers: "22.04" on ubuntu gives "22_4_ubuntu".
    const QVersionNumber os = QVersionNumber::fromString(QSysInfo::productVersion());
    const QString osVersion = QString::number(os.majorVersion()) + QLatin1Char('_') +
                              QString::number(os.minorVersion()) + QLatin1Char('_') + QSysInfo::productType();
    const QString channel = Channel();

    // The names carry their own "&" and "=", so only the values are encoded below. VER is padded
    // to eight uppercase hex digits: 255 would be sent as 000000FF.
    const QList<QPair<QString, QString>> parts{
        {QStringLiteral("&PID="), pid},
        {QStringLiteral("&LANG="), settings->GetSettingString(KTKey::Language)},
        {QStringLiteral("&DAY="), QString::number(settings->GetRunDays())},
        {QStringLiteral("&RUNTIME="), QString::number(settings->RunTimes())},
        {QStringLiteral("&VER="),
         QStringLiteral("%1")
             .arg(VersionToInt(settings->GetSettingString(KTKey::AppVer)), 8, 16, QLatin1Char('0'))
             .toUpper()},
        {QStringLiteral("&SVER="), QString::number(settings->GetSettingInteger(KTKey::AppSubVer))},
        {QStringLiteral("&WVER="), osVersion},
        {QStringLiteral("&WLANG="), QString::number(int(QLocale::system().language()))},
        {QStringLiteral("&CHL="), LowBytesToHex(channel, int(channel.size()))},
    };
    // Seconds and milliseconds lead the query without a name, so repeated requests seldom share an
    // address: 7 s and 45 ms give "07045".
    QString query = QTime::currentTime().toString(QStringLiteral("sszzz"));
    for (const auto& [name, value] : parts)
        query += name + PercentEncode(value);
    return query;
}

QString TKTEngineCore::Channel() const
{
    QFile file(ProgramDir() + QLatin1String("channel"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknow");
    // The channel is an installer's name: a longer line is not one, and
    // would go into every page's address.
    constexpr qint64 kMaxLineBytes = 1024;
    constexpr qsizetype kMaxChannel = 64;
    QString channel = QString::fromUtf8(file.readLine(kMaxLineBytes + 1)).trimmed();
    channel.remove(QLatin1Char('"'));
    const qsizetype cut =
        std::max({channel.lastIndexOf(QLatin1Char('\\')), channel.lastIndexOf(QLatin1Char(':')),
                  channel.lastIndexOf(QLatin1Char('/'))});
    return channel.mid(cut + 1).left(kMaxChannel);
}

void TKTEngineCore::ShowPage(const QString& strPage)
{
    ShowPageByURL(GetURL(strPage, true));
}

bool TKTEngineCore::ShowPageByURL(const QString& strURL)
{
    // Without a window the address is only logged, and false reports that no page was opened.
    KTDebugLog::Log(QStringLiteral("Open page: ") + strURL, QStringLiteral("KTEngine"));
    return false;
}

bool TKTEngineCore::WebBeforeNavigate2(const QString& url)
{
    if (!StartsWithText(url, QStringLiteral("dorn:")))
        return false;
    TNameValueList params;
    ParseQueryString(url, params, true);
    const QString page = params.Value(QStringLiteral("PAGE"));
    if (!page.isEmpty())
        ShowPage(page);
    // Every "dorn:" link is cancelled, even one without a PAGE value, because it is a command to
    // the program and not an address the embedded view could load.
    return true;
}
