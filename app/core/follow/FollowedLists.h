// The playlists a person follows: each with the folder, bit rate and file-name
// pattern its songs are saved with, the entries it showed when last read and
// where those were saved, and the entries that have gone from it online.
//
// They are kept in "follows.sav" in the user data folder, JSON, replaced
// atomically under the file's lock (TKTSharedFile) so that the window and the
// tool can both change it. The file is trusted no more than a download: a
// list's address must be http(s), its folder absolute, its pattern one the
// dialog takes, its bit rate one the tool offers; a list that is not is
// dropped on reading, and a file larger than KMaxFileBytes is not read.
#pragma once

#include <QList>
#include <QString>

#include <functional>

struct TFollowedEntry
{
    QString Key;   // the song as the result page names it: the site's id or its address
    QString Title; // as the list shows it
    int Seconds = 0;
    QString SavedPath; // where this list's check saved it; empty: not saved through the list

    friend bool operator==(const TFollowedEntry&, const TFollowedEntry&) = default;
};

struct TFollowedList
{
    QString Address;
    QString Title; // the list's own name, when the extractor gave one
    QString Folder;
    int Bitrate = 128; // kbit/s; 0: best (VBR)
    QString Pattern;   // empty: the options' pattern
    QString LastCheck; // ISO date and time of the last complete read
    QList<TFollowedEntry> Entries;
    QList<TFollowedEntry> Removed; // gone online, their files kept

    // The list's playlist in its folder, named after its title (or "playlist").
    QString PlaylistFile() const;
};

// What a fresh read of a list changed.
struct TFollowChanges
{
    QList<TFollowedEntry> ToQueue;    // new, or never saved: to be downloaded
    QList<TFollowedEntry> NewRemoved; // were in the list and are no longer
};

// Takes online (the list as read now, in its order) into list: the entries
// become online's, keeping what is known of each; an entry neither saved
// through the list nor known elsewhere (savedElsewhere gives its path, or
// empty) is to be queued; entries that left the list go to Removed. An entry
// that comes back leaves Removed.
TFollowChanges MergeFollowedList(TFollowedList& list, const QList<TFollowedEntry>& online,
                                 const std::function<QString(const TFollowedEntry&)>& savedElsewhere);

class TFollowedLists
{
public:
    static constexpr qint64 KMaxFileBytes = 8 * 1024 * 1024;
    static constexpr int KMaxLists = 1000;
    static constexpr int KMaxEntries = 20000; // of one list

    // "follows.sav" in the user data folder.
    static QString DefaultFileName();
    explicit TFollowedLists(QString fileName) : FFileName(std::move(fileName)) {}

    const QString& FileName() const { return FFileName; }
    // Why the last Load or Update failed, for the user.
    const QString& Error() const { return FError; }

    // Reads the file; a missing file holds no lists. False, with Error(),
    // when it cannot be read or is not the program's.
    bool Load();
    const QList<TFollowedList>& Lists() const { return FLists; }
    const TFollowedList* Find(const QString& address) const;

    // Reads the file again under its lock, lets change alter the lists and
    // writes them back; false, with Error(), when the file could not be
    // read or written (it is then left as it was).
    bool Update(const std::function<void(QList<TFollowedList>& lists)>& change);

    // Why a list may not be followed as given; empty when it may.
    static QString Problem(const TFollowedList& list);

private:
    bool Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    QString FFileName;
    QString FError;
    QList<TFollowedList> FLists;
};
