// The options dialog without its widgets: what it shows, what OK stores, and
// the desktop's autostart entry that stands for "run when I log on".
#pragma once

#include "AppSettingKeys.h"
#include "Loudness.h"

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
    // The "Downloads" page; unset flags read as their defaults here.
    bool ResumeDownloads = AppKey::ResumeDownloads.Default();
    bool ArchiveEnabled = AppKey::ArchiveEnabled.Default();
    QString ArchiveFile; // empty: "archive.txt" in the user data folder
    bool Notifications = AppKey::Notifications.Default();
    bool CoverArt = AppKey::CoverArt.Default();
    bool CoverSquare = AppKey::CoverSquare.Default();
    TLoudnessMode Loudness = TLoudnessMode::Tag;
    QString FileNamePattern; // empty: the default pattern
    bool WholeTitles = AppKey::WholeTitles.Default();
    bool BatchPlaylist = AppKey::BatchPlaylist.Default();

    friend bool operator==(const TOptionsValues&, const TOptionsValues&) = default;
};

// The settings, with the limit the scheduler runs with now (not the setting).
TOptionsValues LoadOptions(const TDownloadSession& session);
// Stores every option and applies the limit at once: waiting tasks start when
// it was raised. The autostart entry follows AutoRun.
void SaveOptions(const TOptionsValues& values, TDownloadSession& session);

// "Settings.Loudness"; a word the setting does not know reads as "tag".
TLoudnessMode LoudnessSetting();
// "Settings.FileNamePattern", or the default pattern when it is empty or
// cannot be used.
QString FileNamePatternSetting();
// "Settings.WholeTitles".
bool WholeTitlesSetting();
// "Settings.BatchPlaylist" (on unless turned off).
bool BatchPlaylistSetting();

// $XDG_CONFIG_HOME/autostart/<name>.desktop for the application name given.
QString AutostartFileName(const QString& appName);
// Writes (value true) or removes the autostart entry of appName that starts
// program. False, logged, when the folder cannot be written; nothing else changes.
bool SetAutoRun(bool value, const QString& appName, const QString& program);
// The Exec value for a program path, quoted as desktop entries require.
QString DesktopExecValue(const QString& program);
