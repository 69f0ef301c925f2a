// Partial media files that outlive a run: the option that keeps them, the
// stable name a song's file gets while it is on, and the set of files the
// clean-ups must leave alone. QtCore only.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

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

// The media files of the list's unfinished tasks (absolute paths).
QSet<QString> UnfinishedMediaFiles(const TDownloadList& list);

// The media files of tasks just taken out of the list, deleted at once
// rather than at exit: only the program's own kept files and this run's
// temporaries, and none that a task still in the list names.
void RemoveMediaFiles(const QStringList& files, const TDownloadList& remaining);

// Tasks loaded from the list file continue their media files when the
// option is on and a file holds bytes; otherwise they start from zero.
void MarkLoadedPartials(TDownloadList& list);
