// The program's own temporary files. Every temporary the program creates
// (downloaded media, an MP3 being converted, a tag rebuild, a settings or task
// list file being replaced) is named "<base>.tw<pid>-<8 hex digits><suffix>"
// and created exclusively, so that no two tasks or processes ever share one,
// and so that clean-ups can tell the program's leftovers from a user's files.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace TempNames {

inline const QString KMedia = QStringLiteral(".mtd");
inline const QString KPart = QStringLiteral(".part");
inline const QString KRebuild = QStringLiteral("~");
inline const QString KSave = QStringLiteral(".tmp");

// A fresh "tw<pid>-<8 hex>" part.
QString Tag();

// Creates "<folder>/<base>.<tag><suffix>" with O_EXCL (never through a link,
// never a name somebody else holds) and the usual permissions. The base is
// cut so that the whole name stays within 255 bytes. The created path, or
// an empty text (error says why).
QString CreateExclusive(const QString& folder, const QString& base, const QString& suffix,
                        QString* error = nullptr);

// True when fileName (without folder) is of the program's naming with one of
// the suffixes; creatorPid receives the process that created it.
bool IsOwnName(const QString& fileName, const QStringList& suffixes, qint64* creatorPid = nullptr);

// The name a temporary of the program's naming stands for, however many
// were stacked on it ("Song.mp3.tw12-0a1b2c3d.part.tw12-4e5f6a7b.part" is
// "Song.mp3"); any other name as it is. For messages: the user knows the song.
QString OwnBaseName(const QString& fileName);

bool IsProcessAlive(qint64 pid);

// Deletes the files of the program's naming (with one of the suffixes)
// directly in folder whose creator is this process or no longer runs. With a
// valid olderThan (a start's search for an earlier run's leftovers) only
// files of ended processes last written before it. Links and folders are
// never followed or removed. The number removed.
// Files named in keep (absolute paths) are left alone: a task still refers to them.
// Once stop is set the search ends at the next name.
int RemoveOwnFiles(const QString& folder, const QStringList& suffixes, const QDateTime& olderThan = {},
                   const QSet<QString>& keep = {}, const std::atomic<bool>* stop = nullptr);

// Gives the complete file temp the name target, replacing whatever the name
// held: the file's content reaches the disk before the rename and the
// folder's entry after it, so that a crash leaves the old file or the new
// one, whole. A link at target is itself replaced, never written through;
// a caller that replaces the file a link stands for resolves the name first
// (SaveFileAtomically does). temp belongs in target's folder; one on another
// file system is first copied beside target under a name of the program's
// own. On failure (error says why) target is as it was and temp is left
// for the caller to remove.
bool Publish(const QString& temp, const QString& target, QString* error = nullptr);

// Replaces fileName with bytes through an exclusive temporary of the
// program's naming in the same folder, synced and renamed over it: a crash
// leaves the old file whole and a leftover the next start recognises. A
// link at fileName is followed to the file it stands for, which is replaced.
bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// The same with the content handed over in pieces, so that a large file needs
// no buffer of its own size: produce calls write for each piece in order, and
// write answers false once the file cannot take more. When produce returns
// false the old file stays as it was.
using TWriteBytes = std::function<bool(const char* data, qsizetype size)>;
bool SaveFileAtomically(const QString& fileName, const std::function<bool(const TWriteBytes& write)>& produce,
                        QString* error = nullptr);

// Kept files: a download's media file that outlives its run, so that the
// next run (or the next run of the tool for the same song and target) finds
// it again and continues it. Named "<base>.twk-<16 hex><suffix>", the hex
// digits a hash of key, so the same key always gives the same name. They
// are not of the per-run naming above: no start's leftover search removes them.
QString KeptName(const QString& folder, const QString& base, const QString& key, const QString& suffix);
// Makes sure path is a regular file of this user with no other name,
// creating an empty one when there is none; never through a link. created
// tells whether it was made now. False (error says why) when the name is
// held by anything else, a hard link among them.
bool PrepareKept(const QString& path, bool* created = nullptr, QString* error = nullptr);
// Holds a kept file for this process until it is removed (RemoveOwnFile,
// RemoveKeptFiles, LetGoKept) or the process ends: an exclusive lock on
// it, so that a second running program never writes or removes the file
// while this one uses it. False when another process holds it. Beyond a
// few hundred files at once the rest go unguarded.
bool HoldKept(const QString& path);
void LetGoKept(const QString& path);
// Opens a download's media file (kept or a temporary of this run) to be
// written in place, created when missing: never through a link, and only a
// regular file of this user with no other name, as the opened descriptor
// says (a name checked first could be swapped before the open). The
// descriptor, or -1 (error says why).
int OpenForDownload(const QString& path, QString* error = nullptr);
bool IsKeptName(const QString& fileName, const QStringList& suffixes);
// Deletes the kept files (with one of the suffixes) directly in folder
// except those named in keep (absolute paths) and those another running
// program holds. Links and folders are never followed or removed. The
// number removed.
int RemoveKeptFiles(const QString& folder, const QStringList& suffixes, const QSet<QString>& keep = {});
// Deletes path when it is a kept file, or a temporary of this process, with
// one of the suffixes and a regular file of this user (never a link).
bool RemoveOwnFile(const QString& path, const QStringList& suffixes);

} // namespace TempNames
