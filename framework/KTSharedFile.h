// TKTSharedFile: a state file (settings, task list, archive) that more than
// one process may rewrite. A symbolic link at its name is followed once to
// the file it stands for, so a write replaces the target rather than the
// link; and writers take turns through an exclusive lock on "<target>.lock"
// beside the target, so that each can re-read what the file holds and add
// its own change to it instead of writing over another's.
#pragma once

#include <QString>

class TKTSharedFile
{
public:
    explicit TKTSharedFile(const QString& fileName);
    ~TKTSharedFile();
    TKTSharedFile(const TKTSharedFile&) = delete;
    TKTSharedFile& operator=(const TKTSharedFile&) = delete;

    // The file to read and write: the name given, or the target its links lead to.
    const QString& Target() const { return FTarget; }

    // Waits for the lock. False when no lock file can be made (a folder that
    // cannot be written: the write fails there too) or another process holds
    // the lock for seconds; the caller may then go on alone. Held until
    // Unlock or destruction.
    bool Lock(QString* error = nullptr);
    void Unlock();
    bool IsLocked() const { return FLockFd >= 0; }

    // The file a link at fileName leads to (through chains of links, relative
    // ones taken from the link's folder), or fileName itself. A link not owned
    // by this user or by the system is not followed: in a folder shared with
    // others it could point a write at any file this user may change.
    static QString ResolveLinks(const QString& fileName);
    static QString LockFileName(const QString& target);

private:
    QString FTarget;
    int FLockFd = -1;
};
