#include "OptionsModel.h"

#include "AppSettingKeys.h"
#include "DownloadSession.h"
#include "FileNamePattern.h"
#include "KTDebugLog.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTTempNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A name from the settings becomes one file name in the autostart folder, never a path.
QString EntryBaseName(const QString& appName)
{
    QString name;
    for (const QChar c : appName) {
        if (c != QLatin1Char('/') && c.unicode() >= 0x20 && c != QChar(0x7f))
            name.append(c);
    }
    // Leading dots would hide the file. A name of dots alone ends up empty here and takes the
    // fallback name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.trimmed().isEmpty() ? QStringLiteral("Tunewell") : name.trimmed();
}

// The string escapes of the desktop entry format: a tab in a folder name stays
// a tab ("\t") instead of becoming a space that names another program.
QString DesktopValue(const QString& text)
{
    QString value;
    // Control characters other than the tab become spaces. A raw line break would end the entry's
    // line, and the rest of the text would be read as a key of its own.
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else if (c.unicode() < 0x20)
            value += QLatin1Char(' ');
        else
            value += c;
    }
    return value;
}

} // namespace

TOptionsValues LoadOptions(const TDownloadSession& session)
{
    TKTSettings* settings = GetSettings();
    TOptionsValues v;
    v.AutoRun = settings->GetSettingBool(AppKey::AutoRun);
    v.AutoUpdate = settings->GetSettingBool(KTKey::UpdateAutoCheck);
    v.ShowAddTask = settings->GetSettingBool(AppKey::ShowListWhenAddTask);
    v.Restart = settings->GetMessageShowAgainResult(KRestartQuestion) == 1;
    v.MaxTasks = session.MaxTasks();
    v.ResumeDownloads = settings->GetSetting(AppKey::ResumeDownloads);
    v.ArchiveEnabled = settings->GetSetting(AppKey::ArchiveEnabled);
    v.ArchiveFile = settings->GetSettingString(AppKey::ArchiveFile);
    v.Notifications = settings->GetSetting(AppKey::Notifications);
    v.CoverArt = settings->GetSetting(AppKey::CoverArt);
    v.CoverSquare = settings->GetSetting(AppKey::CoverSquare);
    v.Loudness = LoudnessSetting();
    v.FileNamePattern = settings->GetSettingString(AppKey::FileNamePattern);
    v.WholeTitles = WholeTitlesSetting();
    v.BatchPlaylist = BatchPlaylistSetting();
    return v;
}

void SaveOptions(const TOptionsValues& values, TDownloadSession& session)
{
    TKTSettings* settings = GetSettings();
    settings->SetSettingBool(AppKey::AutoRun, values.AutoRun);
    SetAutoRun(values.AutoRun, settings->GetSettingString(KTKey::AppName),
               QCoreApplication::applicationFilePath());
    settings->SetSettingBool(KTKey::UpdateAutoCheck, values.AutoUpdate);
    session.SetMaxTasks(values.MaxTasks);
    settings->SetSetting(AppKey::MaxTasks, session.MaxTasks());
    session.Resume();
    settings->SetMessageShowAgainResult(KRestartQuestion, values.Restart ? 1 : 2);
    settings->SetSettingBool(AppKey::ShowListWhenAddTask, values.ShowAddTask);
    settings->SetSetting(AppKey::ResumeDownloads, values.ResumeDownloads);
    settings->SetSetting(AppKey::ArchiveEnabled, values.ArchiveEnabled);
    settings->SetSettingstring(AppKey::ArchiveFile, values.ArchiveFile.trimmed());
    settings->SetSetting(AppKey::Notifications, values.Notifications);
    settings->SetSetting(AppKey::CoverArt, values.CoverArt);
    settings->SetSetting(AppKey::CoverSquare, values.CoverSquare);
    settings->SetSetting(AppKey::Loudness, LoudnessModeName(values.Loudness));
    // The default is stored as nothing, so that it stays the default.
    const QString pattern = values.FileNamePattern.trimmed();
    settings->SetSettingstring(AppKey::FileNamePattern,
                               pattern == FileNamePattern::Default() ? QString() : pattern);
    settings->SetSetting(AppKey::WholeTitles, values.WholeTitles);
    settings->SetSetting(AppKey::BatchPlaylist, values.BatchPlaylist);
}

TLoudnessMode LoudnessSetting()
{
    // A word the setting does not know reads as the default's mode.
    TLoudnessMode mode = TLoudnessMode::Tag;
    if (!ParseLoudnessMode(GetSettings()->GetSetting(AppKey::Loudness).trimmed(), mode))
        ParseLoudnessMode(AppKey::Loudness.Default(), mode);
    return mode;
}

QString FileNamePatternSetting()
{
    TKTSettings* settings = GetSettings();
    const QString pattern =
        settings ? settings->GetSettingString(AppKey::FileNamePattern).trimmed() : QString();
    // The check belongs to reading because the stored text may be unusable: "{artist" has an open
    // brace, so the default pattern is returned instead.
    if (pattern.isEmpty() || !FileNamePattern::Problem(pattern).isEmpty())
        return FileNamePattern::Default();
    return pattern;
}

bool WholeTitlesSetting()
{
    return GetSettings()->GetSetting(AppKey::WholeTitles);
}

bool BatchPlaylistSetting()
{
    return GetSettings()->GetSetting(AppKey::BatchPlaylist);
}

QString AutostartFileName(const QString& appName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/autostart/") + EntryBaseName(appName) + QLatin1String(".desktop");
}

QString DesktopExecValue(const QString& program)
{
    // Inside double quotes the desktop entry format reserves ", `, $ and \;
    // "%" starts a field code anywhere and is doubled.
    QString quoted;
    // The order matters: first the quoting, then the string escapes on the whole value. "/opt/a$b"
    // becomes "/opt/a\$b" in this loop, and DesktopValue doubles the backslash to "/opt/a\\$b". A
    // backslash in the path therefore ends up as four, and "100%" as "100%%".
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The value itself goes through the string escapes of the format once more.
    return DesktopValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

bool SetAutoRun(bool value, const QString& appName, const QString& program)
{
    const QString fileName = AutostartFileName(appName);
    if (!value) {
        if (!QFile::exists(fileName) || QFile::remove(fileName))
            return true;
        KTDebugLog::Log(QStringLiteral("Cannot remove %1").arg(fileName), QStringLiteral("AutoRun"));
        return false;
    }
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        KTDebugLog::Log(QStringLiteral("Program path unusable for autostart"), QStringLiteral("AutoRun"));
        return false;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QLatin1String("Name=") + DesktopValue(EntryBaseName(appName)) + QLatin1Char('\n');
    text += QLatin1String("Exec=") + DesktopExecValue(program) + QLatin1Char('\n');
    text += QLatin1String("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    if (!QDir().mkpath(folder) || !TempNames::SaveFileAtomically(fileName, text.toUtf8())) {
        KTDebugLog::Log(QStringLiteral("Cannot write %1").arg(fileName), QStringLiteral("AutoRun"));
        return false;
    }
    return true;
}
