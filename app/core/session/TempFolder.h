// The temporary folder the songs' media files are downloaded into: where it
// is, its clean-ups, and the partial media files that outlive a run (the
// option that keeps them, the stable name a song's file gets while it is on,
// and the set of files the clean-ups must leave alone). QtCore only.
#pragma once

#include <QSet>

#include <QString>
#include <QStringList>
#include <atomic>

class QDateTime;
class TDownloadList;

// "Settings.ResumeDownloads"; on unless the user turned it off.
bool ResumeDownloadsEnabled();

// The media file of a song's download in the temporary folder: with the
// option on, a name tied to the song and its target (so that an interrupted
// run of the tool finds its bytes again), made if missing; otherwise a new
// exclusive name of this run. created tells whether this call made the file.
// Empty when the file cannot be made.
QString PrepareMediaFile(const QString& tempFolder, const QString& base, const QString& videoId,
                         const QString& savePath, bool* created);

// A run of the song videoId into savePath that was cut short after its MP3
// took its name, before it was recorded as done: the MP3 at savePath is
// that run's whole, tagged song when the song's kept media file for the
// same target is still there and no running program holds it. Then the
// kept file is removed and true returned; the caller counts the song as
// saved rather than saving a second copy.
bool ClaimSavedSong(const QString& videoId, const QString& savePath);
// Removes the song's kept media file for savePath, if one is left and no
// running program holds it: a song already recorded as saved needs it no more.
void ForgetKeptMedia(const QString& videoId, const QString& savePath);

// The media files of the list's unfinished tasks (absolute paths).
QSet<QString> UnfinishedMediaFiles(const TDownloadList& list);

// The media files of tasks just taken out of the list, deleted at once
// rather than at exit: only the program's own kept files and this run's
// temporaries, and none that a task still in the list names.
void RemoveMediaFiles(const QStringList& files, const TDownloadList& remaining);

// Tasks loaded from the list file continue their media files when the
// option is on and a file holds bytes; otherwise they start from zero.
void MarkLoadedPartials(TDownloadList& list);

// "TemporaryDir", or "Downloading" in the user data folder; created and
// written back on every call. Ends with "/".
QString GetTempFolder();
// Removes what the program puts into the temporary folder (media files
// and their temporaries), leaving anything else a configured folder holds
// and the kept media files named in keep (partial downloads to continue).
void ClearTempFolder(const QSet<QString>& keep = {});
// What a run killed before its exit left behind: its media files in the
// temporary folder, its settings and task list replacements in the user
// data folder, its converter outputs and tag rebuilds in targetFolders
// (and the "MusicSaveTo" folder). Only files of the program's own naming,
// last written before start, whose process no longer runs. Changes no
// setting. The number removed.
// Media files named in keep (a loaded task continues them) stay.
int RemoveLeftovers(const QDateTime& start, const QStringList& targetFolders = {},
                    const QSet<QString>& keep = {});

// Where RemoveLeftovers looks, read from the settings (on the thread that owns
// them), so that the search itself can run on any thread.
struct TLeftoverPlaces
{
    QString TempFolder;
    QString UserDataFolder;
    QStringList TargetFolders; // with "MusicSaveTo", no empty or repeated one
};
TLeftoverPlaces LeftoverPlaces(const QStringList& targetFolders = {});
// RemoveLeftovers over places, reading no setting; ends early once stop is set.
int RemoveLeftoversIn(const TLeftoverPlaces& places, const QDateTime& start, const QSet<QString>& keep = {},
                      const std::atomic<bool>* stop = nullptr);
