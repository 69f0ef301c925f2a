// The front ends' setting keys (the user's choices): name, type, reader.
#pragma once

#include "KTSettingKey.h"

#include <QString>

namespace AppKey {

inline const QString MusicSaveTo = QStringLiteral("MusicSaveTo"); // string, a folder: TPrepareDownloadModel
inline const QString MusicBitrate =
    QStringLiteral("MusicBitrate"); // integer, index into the bit rates (4: best VBR): TPrepareDownloadModel
inline const QString TemporaryDir = QStringLiteral("TemporaryDir"); // string, a folder: the download hand-off
// The download session's scheduler, in both front ends (const.dat ships its own value).
inline constexpr TSettingKey<int> MaxTasks{"Settings.MaxTasks", 5};
inline const QString AutoRun =
    QStringLiteral("Settings.AutoRun"); // bool: start with the desktop session (the Options dialog)
inline const QString ShowListWhenAddTask =
    QStringLiteral("Settings.ShowListWhenAddTask"); // bool: the main window shows its list on a new task
inline const QString DownloadListVisible =
    QStringLiteral("Settings.DownloadListVisible"); // bool: the main window's download list is shown
inline const QString MainFormHeight = QStringLiteral("MainForm.Height"); // integer, pixels: the main window
inline const QString ShowMp3TagEdit =
    QStringLiteral("ShowMp3TagEdit"); // bool: the Download MP3 dialog shows its tag fields
// The Download MP3 dialog's histories: a list is "<name>Count" and "<name>0".. (TPrepareDownloadHistory).
inline const QString AutoRename = QStringLiteral("AutoRename"); // bool: the dialog's rename box
inline const QString SaveToList = QStringLiteral("SaveTo");     // list of folders
inline const QString ArtistList = QStringLiteral("Artist");     // list of texts
inline const QString AlbumList = QStringLiteral("Album");       // list of texts
// The range of the limit of simultaneous downloads, the same for every front end.
inline constexpr int MaxTasksLowest = 1;
inline constexpr int MaxTasksHighest = 10;

// Beyond the first release's options; each defaults so that an old setting.dat
// keeps its behaviour except where noted.
// Partial files kept at exit and resumed with ranges.
inline constexpr TSettingKey<bool> ResumeDownloads{"Settings.ResumeDownloads", true};
// Ask before saving an archived id again.
inline constexpr TSettingKey<bool> ArchiveEnabled{"Settings.ArchiveEnabled", false};
inline const QString ArchiveFile =
    QStringLiteral("Settings.ArchiveFile"); // string, a file; empty: "archive.txt" in the user data folder
// A tray notification per finished or failed song.
inline constexpr TSettingKey<bool> Notifications{"Settings.Notifications", true};
// Embed the video's thumbnail as front cover.
inline constexpr TSettingKey<bool> CoverArt{"Settings.CoverArt", true};
// Crop the cover to a square from its centre.
inline constexpr TSettingKey<bool> CoverSquare{"Settings.CoverSquare", true};
// "tag", "level" or "off": ReplayGain tags, levelled audio, neither.
inline constexpr TSettingKey<QString> Loudness{"Settings.Loudness", "tag"};
inline const QString FileNamePattern = QStringLiteral(
    "Settings.FileNamePattern"); // string; empty: "{artist}-{title}", the name the dialog always gave
// The ID3v2 title whole, not cut to ID3v1's 30 characters.
inline constexpr TSettingKey<bool> WholeTitles{"Settings.WholeTitles", false};
// A page downloaded at once gets an .m3u8 playlist beside it.
inline constexpr TSettingKey<bool> BatchPlaylist{"Settings.BatchPlaylist", true};
// The followed lists are read again once a day while running.
inline constexpr TSettingKey<bool> FollowDaily{"Settings.FollowDaily", true};

// Site addresses from "const.dat", beside "DownloadURL".
inline const QString ThumbnailURL =
    QStringLiteral("ThumbnailURL"); // string: a video's thumbnail is this address followed by its id

// Keeping the extractor current: whether its release is checked once a week
// (default on; off: never), when it was last checked (ISO date and time), and
// whether the start has said once that it is missing or too old.
// Read by TExtractorStatusModel.
inline constexpr TSettingKey<bool> ExtractorWeeklyCheck{"Extractor.WeeklyCheck", true};
inline const QString ExtractorLastCheck =
    QStringLiteral("Extractor.LastCheck"); // string: TExtractorStatusModel
inline const QString ExtractorNoticeShown =
    QStringLiteral("Extractor.NoticeShown"); // bool: TExtractorStatusModel

} // namespace AppKey
