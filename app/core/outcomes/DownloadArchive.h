// TDownloadArchive: the ids of the songs already saved, kept in a plain text
// file so that a second download of the same video can be questioned (the
// window asks, the command-line tool skips).
//
// The file holds one id a line; after the id a tab and the path the song was
// saved to may follow. Blank lines and lines starting with "#" are ignored.
// An id is 1 to 64 of A-Z, a-z, 0-9, "_" and "-", as the site's are; a song
// taken by its address is kept under that http(s) address (at most 2048
// characters, no blanks).
#pragma once

#include "MDTypes.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class TDownloadArchive
{
public:
    // The setting's file, or "archive.txt" in the user data folder.
    static QString DefaultFileName();
    static QString ConfiguredFileName();

    explicit TDownloadArchive(QString fileName) : FFileName(std::move(fileName)) {}

    const QString& FileName() const { return FFileName; }

    // Reads the file again. A missing file is an empty archive; false when
    // the file cannot be read or a line is not of the format (Error() names
    // the file and the line). A damaged archive is never written.
    bool Load();
    // As Load, reading only what changed since the last read: nothing when
    // the file is as it was, only the new lines when it grew by appended
    // lines, the whole file when it was replaced or edited.
    bool Refresh();
    // What the last Load or Add found wrong, for the user.
    const QString& Error() const { return FError; }

    bool Contains(const QString& id) const { return FEntries.contains(id); }
    // The path the id was saved to (empty when the line names none).
    QString SavedPath(const QString& id) const;
    int Count() const { return int(FEntries.size()); }

    // Records a saved song: refreshes from the file (another program may have
    // added to it), adds or updates the id's line and replaces the file
    // atomically. False, with Error(), when the file was damaged or could not
    // be written; the file is then left as it was.
    bool Add(const QString& id, const QString& savedPath);

    static bool IsValidId(const QString& id);
    // An id, or the http(s) address of a song that has none of the site's.
    static bool IsValidKey(const QString& key);
    static constexpr int KMaxAddressKey = 2048;

private:
    // What the file was when last read: a change of any of these means it
    // must be read again (all zero: no file).
    struct TStamp
    {
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 Size = 0;
        qint64 ModifiedNs = 0;
        bool operator==(const TStamp&) const = default;
    };
    bool Parse(const QByteArray& bytes);
    // The lines of bytes from byte from on into into, the first being line
    // firstLine.
    bool ParseLines(const QByteArray& bytes, qsizetype from, int firstLine, QHash<QString, qsizetype>& into);
    bool ReadAppended();
    // Notes the file as read now, holding FText.
    void Stamp(int fd);
    void Unstamp() { FReadOk = false; }

    QString FFileName;
    QString FError;
    // Each id and where its path starts in FText (-1: none). The paths stay
    // in the text, which is kept anyway: a large archive costs its size once.
    QHash<QString, qsizetype> FEntries;
    QByteArray FText; // the file as read, kept line for line on Add
    TStamp FStamp;
    // When the file was last read, and whether that read is one to build on.
    qint64 FReadAtNs = 0;
    bool FReadOk = false;
};

class TDownloadSession;

// Keeps a session's archive: a song whose tags were written goes into it.
// Without a file name it follows the options (ArchiveEnabled, ArchiveFile),
// read at each use; with one (the tool's --archive) it always uses that file.
class TArchiveKeeper : public QObject
{
    Q_OBJECT
public:
    explicit TArchiveKeeper(TDownloadSession& session, QString fileName = {}, QObject* parent = nullptr);

    bool IsEnabled() const;
    QString FileName() const;

    enum EArchived
    {
        KNotArchived,
        KArchived,
        KUnusable
    };
    // Whether id was saved before (savedPath receives where); KUnusable, with
    // error, when the archive cannot be read.
    EArchived Lookup(const QString& id, QString* savedPath, QString* error = nullptr) const;

    // Records id as saved to savePath (when the archive is in use); false,
    // after Problem, when it could not be written.
    bool Record(const QString& id, const QString& savePath);

signals:
    // A song could not be recorded (the archive is damaged or not writable).
    void Problem(const QString& error);
    void Recorded(const QString& id, const QString& savePath);

private:
    void SongTagged(const QString& savePath, TTaskId task);
    // The archive of FileName(), read once and refreshed at each use.
    TDownloadArchive& Archive() const;

    TDownloadSession& FSession;
    QString FFileName;
    mutable std::unique_ptr<TDownloadArchive> FArchive;
};
