// The front ends' setting keys (the user's choices): name, type, reader.
#pragma once

#include <QString>

namespace AppKey {

inline const QString MusicSaveTo = QStringLiteral("MusicSaveTo"); // string, a folder: TPrepareDownloadModel
inline const QString MusicBitrate =
    QStringLiteral("MusicBitrate"); // integer, index into the bit rates (4: best VBR): TPrepareDownloadModel
inline const QString TemporaryDir = QStringLiteral("TemporaryDir"); // string, a folder: the download hand-off
inline const QString MaxTasks =
    QStringLiteral("Settings.MaxTasks"); // integer: the download session's scheduler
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
inline const QString ResumeDownloads = QStringLiteral(
    "Settings.ResumeDownloads"); // bool, default true: partial files kept at exit and resumed with ranges
inline const QString ArchiveEnabled =
    QStringLiteral("Settings.ArchiveEnabled"); // bool, default false: ask before saving an archived id again
inline const QString ArchiveFile =
    QStringLiteral("Settings.ArchiveFile"); // string, a file; empty: "archive.txt" in the user data folder
inline const QString Notifications = QStringLiteral(
    "Settings.Notifications"); // bool, default true: tray notification per finished/failed song
inline const QString CoverArt =
    QStringLiteral("Settings.CoverArt"); // bool, default true: embed the video's thumbnail as front cover
inline const QString CoverSquare =
    QStringLiteral("Settings.CoverSquare"); // bool, default true: crop the cover to a square from its centre
inline const QString Loudness = QStringLiteral(
    "Settings.Loudness"); // string "tag" (default), "level" or "off": ReplayGain tags, levelled audio
inline const QString FileNamePattern = QStringLiteral(
    "Settings.FileNamePattern"); // string; empty: "{artist}-{title}", the name the dialog always gave
inline const QString WholeTitles = QStringLiteral(
    "Settings.WholeTitles"); // bool, default false: the ID3v2 title whole, not cut to ID3v1's 30 characters
inline const QString BatchPlaylist =
    QStringLiteral("Settings.BatchPlaylist"); // bool, default true: a page downloaded at once gets an .m3u8
                                              // playlist beside it
inline const QString FollowDaily = QStringLiteral(
    "Settings.FollowDaily"); // bool, default true: the followed lists are read again once a day while running

// Site addresses from "const.dat", beside "DownloadURL".
inline const QString ThumbnailURL =
    QStringLiteral("ThumbnailURL"); // string: a video's thumbnail is this address followed by its id

// Keeping the extractor current: whether its release is checked once a week
// (default on; off: never), when it was last checked (ISO date and time), and
// whether the start has said once that it is missing or too old.
inline const QString ExtractorWeeklyCheck =
    QStringLiteral("Extractor.WeeklyCheck"); // bool, default true: TExtractorStatusModel
inline const QString ExtractorLastCheck =
    QStringLiteral("Extractor.LastCheck"); // string: TExtractorStatusModel
inline const QString ExtractorNoticeShown =
    QStringLiteral("Extractor.NoticeShown"); // bool: TExtractorStatusModel

} // namespace AppKey
