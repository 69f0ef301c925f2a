// The framework's setting keys: name, the type its readers use, and who reads
// it. Shipped values come from "const.dat", the user's from "setting.dat".
#pragma once

#include "KTSettingKey.h"

#include <QString>

namespace KTKey {

// Instance control and start-up
inline const QString AppGUID = QStringLiteral("App.GUID");             // string: KTMain, KTInstanceResponder
inline const QString AppID = QStringLiteral("App.ID");                 // integer: KTMain, KTInstanceResponder
inline const QString AppMultiple = QStringLiteral("App.Multiple");     // bool: KTMain, KTInstanceResponder
inline const QString AppAutorun = QStringLiteral("App.Autorun");       // bool: KTMain (switch a)
inline const QString AppSplash = QStringLiteral("App.Splash");         // bool: KTMain
inline const QString DebugEnabled = QStringLiteral("Debug.Enabled");   // bool: KTMain
inline const QString DebugDisabled = QStringLiteral("Debug.Disabled"); // bool: KTMain, wins over Enabled
inline const QString RunTimes = QStringLiteral("RunTimes");            // integer: KTSettings counts starts

// The application's identity
inline const QString AppName = QStringLiteral("App.Name");     // string: KTEngineCore
inline const QString AppVer = QStringLiteral("App.Ver");       // string "a.b.c.d": KTEngineCore, KTAboutForm
inline const QString AppSubVer = QStringLiteral("App.SubVer"); // integer: KTEngineCore page parameters
inline const QString AppPID = QStringLiteral("App.PID");       // string: KTEngineCore page parameters
inline const QString AppMagicWord = QStringLiteral("App.MagicWord"); // string: KTEngineCore, KTUpdateAnswer
inline const QString AppCopyright = QStringLiteral("App.Copyright"); // string: KTAboutForm
inline const QString AppNoAutoTitle = QStringLiteral("App.NoAutoTitle"); // bool: KTEngineCore form titles
inline const QString AboutShowLink = QStringLiteral("about.showlink");   // bool: KTAboutForm

// Languages and skins
inline const QString Language = QStringLiteral("Language"); // string: KTEngineCore, KTSettings
inline const QString LanguageForce =
    QStringLiteral("Language.Force"); // string: KTSettings, wins over Language
// string, a folder below the program: KTEngineCore, KTMain, KTSettings
inline constexpr TSettingKey<QString> PathLanguages{"Path.Languages", "lang"};
inline const QString Skin = QStringLiteral("Skin"); // string: KTEngineCore
inline constexpr TSettingKey<QString> PathSkins{"Path.Skins",
                                                "skins"}; // string, below the program: KTEngineCore

// Update check
inline const QString UpdateBeginAuto = QStringLiteral("Update.BeginAuto");     // bool: KTEngineCore
inline const QString UpdateAutoCheck = QStringLiteral("Update.AutoCheck");     // bool: KTEngine, KTUpdateForm
inline const QString UpdateNoAutoCheck = QStringLiteral("Update.NoAutoCheck"); // bool: KTEngine, KTUpdateForm
inline const QString UpdateAutoClose = QStringLiteral("Update.AutoClose");     // bool: KTEngine
inline const QString UpdateDelaySeconds = QStringLiteral("Update.DelaySeconds"); // integer: KTUpdateForm
inline const QString UpdateDays = QStringLiteral("Update.Days");                 // integer: KTEngine
inline const QString UpdateLastDate =
    QStringLiteral("Update.LastDate"); // float (day number): KTEngine, KTUpdateForm
inline const QString UpdateTimes = QStringLiteral("Update.Times"); // integer: KTEngine, KTUpdateAnswer

// Web pages and banners
inline const QString URLRedirect =
    QStringLiteral("URL.Redirect");                      // string: KTEngineCore, when "URL.<page>" is empty
inline const QString URLPrefix = QStringLiteral("URL."); // + page name, string: KTEngineCore
inline const QString BannerPrefix =
    QStringLiteral("Banner."); // + banner name + ".URLA" etc.: KTBannerAddress, KTUpdateAnswer

} // namespace KTKey
