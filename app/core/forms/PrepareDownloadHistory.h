// What the prepare-download dialog remembers between songs: the recent save
// folders (newest first, at most ten), the artists and albums typed (oldest
// first), and the rules of its folder box. QtCore only.
#pragma once

#include <QString>
#include <QStringList>

class TPrepareDownloadModel;

class TPrepareDownloadHistory
{
public:
    static constexpr int KMaxFolders = 10;

    // "SaveTo", "Artist" and "Album" lists and "AutoRename"; empty entries are skipped.
    void Load();
    // "MusicSaveTo" and "MusicBitrate" from the dialog's fields, the three
    // lists, and the artist and album typed when the lists lack them.
    void Save(const TPrepareDownloadModel& model) const;

    QStringList Folders;
    QStringList Artists;
    QStringList Albums;
    bool AutoRename = false;
};

// A folder chosen with the folder picker goes to the top; the eleventh entry drops out.
void InsertRecentFolder(QStringList& folders, const QString& folder);
// The list as it drops down: the "- Clear -" entry once at its end; an empty list stays empty.
QStringList WithClearEntry(const QStringList& entries, const QString& clearText);
// The save folder exists, or is an absolute path that could be created with
// its parents. A relative path is refused: it would land wherever the
// program happens to run.
bool PrepareSaveFolder(const QString& folder);
