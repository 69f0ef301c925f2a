// The options dialog without its widgets: what it shows, what OK stores, and
// the desktop's autostart entry that stands for "run when I log on".
#pragma once

#include <QString>

class TDownloadSession;

// Show-again number of "MsgBox.ContinueLastTask": its stored answer is the
// "Restart incomplete task when starts" option.
constexpr int KRestartQuestion = 24;

struct TOptionsValues
{
    bool AutoRun = false;
    bool AutoUpdate = false;
    bool Restart = true;
    bool ShowAddTask = false;
    int MaxTasks = 1;

    friend bool operator==(const TOptionsValues&, const TOptionsValues&) = default;
};

// The settings, with the limit the scheduler runs with now (not the setting).
TOptionsValues LoadOptions(const TDownloadSession& session);
// Stores every option and applies the limit at once: waiting tasks start when
// it was raised. The autostart entry follows AutoRun.
void SaveOptions(const TOptionsValues& values, TDownloadSession& session);

// $XDG_CONFIG_HOME/autostart/<name>.desktop for the application name given.
QString AutostartFileName(const QString& appName);
// Writes (value true) or removes the autostart entry of appName that starts
// program. False, logged, when the folder cannot be written; nothing else changes.
bool SetAutoRun(bool value, const QString& appName, const QString& program);
// The Exec value for a program path, quoted as desktop entries require.
QString DesktopExecValue(const QString& program);
