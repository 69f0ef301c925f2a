/*
 * Keeps the recent folders, artists and albums of the download dialog in the settings. A list is
 * stored as numbered keys, the list's name followed by 0, 1 and so on, with its length under the
 * name plus "Count". Load reads the lists and Save writes them back together with the model's
 * current choices. WithClearEntry adds the clearing row for display, and Save takes it out again.
 */
#include "PrepareDownloadHistory.h"

#include "AppSettingKeys.h"
#include "AppText.h"
#include "KTSettings.h"
#include "PrepareDownloadModel.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList LoadList(TKTSettings* settings, const QString& name)
{
    // Empty entries are skipped, so the list can be shorter than its stored count; a count of zero
    // gives an empty list.
    QStringList list;
    const int count = settings->GetSettingInteger(name + QLatin1String("Count"));
    for (int i = 0; i < count; ++i) {
        const QString value = settings->GetSettingString(name + QString::number(i));
        if (!value.isEmpty())
            list.append(value);
    }
    return list;
}

// The entries, then the text typed unless an entry already holds it.
void SaveList(TKTSettings* settings, const QString& name, QStringList entries, const QString& typed)
{
    // The clearing entry is a command of the box, not something the user chose.
    entries.removeAll(AppText(QStringLiteral("Text.ClearRecent"), QStringLiteral("- Clear -")));
    // The comparison is exact, so "ABBA" and "Abba" are two entries. An empty text is stored like
    // the others, but LoadList skips it.
    if (!entries.contains(typed))
        entries.append(typed);
    for (int i = 0; i < entries.size(); ++i)
        settings->SetSettingstring(name + QString::number(i), entries[i]);
    // Keys left from a longer list are not removed. After five entries shrink to three, numbers 3
    // and 4 may remain, but LoadList stops at the count.
    settings->SetSettingInteger(name + QLatin1String("Count"), int(entries.size()));
}

} // namespace

void TPrepareDownloadHistory::Load()
{
    TKTSettings* settings = GetSettings();
    AutoRename = settings->GetSettingBool(AppKey::AutoRename);
    Folders = LoadList(settings, AppKey::SaveToList);
    Artists = LoadList(settings, AppKey::ArtistList);
    Albums = LoadList(settings, AppKey::AlbumList);
}

void TPrepareDownloadHistory::Save(const TPrepareDownloadModel& model) const
{
    TKTSettings* settings = GetSettings();
    settings->BeginUpdate();
    settings->SetSettingstring(AppKey::MusicSaveTo, model.SaveTo());
    settings->SetSettingBool(AppKey::AutoRename, AutoRename);
    settings->SetSettingInteger(AppKey::MusicBitrate, model.BitrateIndex());
    // Unlike the artist and the album, the model's folder is not added here; it is remembered only
    // if it is already in Folders.
    QStringList folders = Folders;
    folders.removeAll(AppText(QStringLiteral("Text.ClearRecent"), QStringLiteral("- Clear -")));
    for (int i = 0; i < folders.size(); ++i)
        settings->SetSettingstring(AppKey::SaveToList + QString::number(i), folders[i]);
    settings->SetSettingInteger(AppKey::SaveToList + QLatin1String("Count"), int(folders.size()));
    SaveList(settings, AppKey::ArtistList, Artists, model.Artist());
    SaveList(settings, AppKey::AlbumList, Albums, model.Album());
    settings->EndUpdate();
}

void InsertRecentFolder(QStringList& folders, const QString& folder)
{
    // The newest folder goes first, and the oldest drop off the end beyond KMaxFolders. The folder
    // is not compared with the entries already there.
    folders.prepend(folder);
    while (folders.size() > TPrepareDownloadHistory::KMaxFolders)
        folders.removeAt(TPrepareDownloadHistory::KMaxFolders);
}

QStringList WithClearEntry(const QStringList& entries, const QString& clearText)
{
    QStringList list = entries;
    // An empty list has nothing to clear and gets no such row. A list that already ends with it is
    // returned unchanged, so repeated calls add it once.
    if (!list.isEmpty() && list.last() != clearText)
        list.append(clearText);
    return list;
}

bool PrepareSaveFolder(const QString& folder)
{
    // A folder that exists is accepted even as a relative path. One that would have to be created
    // must be absolute, since mkpath would otherwise create it under the current working
    // directory.
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir::isAbsolutePath(folder))
        return false;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}
