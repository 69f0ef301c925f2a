#include "TempFolder.h"

#include "AppSettingKeys.h"
#include "DownloadItem.h"
#include "DownloadList.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "SongRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <utility>

bool ResumeDownloadsEnabled()
{
    return GetSettings()->GetSetting(AppKey::ResumeDownloads);
}

QString PrepareMediaFile(const QString& tempFolder, const QString& base, const QString& videoId,
                         const QString& savePath, bool* created)
{
    *created = false;
    // With the option off the name is new each time, so no earlier bytes can be picked up.
    if (!ResumeDownloadsEnabled()) {
        const QString path = TempNames::CreateExclusive(tempFolder, base, TempNames::KMedia);
        *created = !path.isEmpty();
        return path;
    }
    // The key is the video id, a line feed and the full target, so one song saved to two targets
    // has two different keys. KeptMediaOf must build the same key.
    const QString path =
        TempNames::KeptName(tempFolder, base, videoId + QLatin1Char('\n') + savePath, TempNames::KMedia);
    if (!TempNames::PrepareKept(path, created))
        return {};
    // When the hold fails, created is set anew below: what PrepareKept reported concerned the
    // shared name, not the file returned then.
    if (TempNames::HoldKept(path))
        return path;
    // Another running program is downloading the same song to the same
    // target into this file: this one starts a file of its own.
    const QString own = TempNames::CreateExclusive(tempFolder, base, TempNames::KMedia);
    *created = !own.isEmpty();
    return own;
}

namespace {

// For "/m/a.mp3" the last slash is at 2, so the base comes from "a.mp3"; without a slash
// lastIndexOf gives -1 and the whole path is used. Calling this also creates the temporary folder
// and writes its setting, through GetTempFolder.
QString KeptMediaOf(const QString& videoId, const QString& savePath)
{
    // As PrepareMediaFile named it for the song's task.
    const QString base = SafeFileName(savePath.mid(savePath.lastIndexOf(QLatin1Char('/')) + 1));
    return TempNames::KeptName(GetTempFolder(), base, videoId + QLatin1Char('\n') + savePath,
                               TempNames::KMedia);
}

// True only when the file was there, could be held and was removed. isFile follows symbolic links,
// hence the separate test, and the hold comes before the removal so that a file in use elsewhere
// stays.
bool TakeKeptMedia(const QString& kept)
{
    const QFileInfo info(kept);
    return info.isFile() && !info.isSymLink() && TempNames::HoldKept(kept) &&
           TempNames::RemoveOwnFile(kept, {TempNames::KMedia});
}

} // namespace

bool ClaimSavedSong(const QString& videoId, const QString& savePath)
{
    if (videoId.isEmpty() || savePath.isEmpty())
        return false;
    const QFileInfo song(savePath);
    // An empty file at the target is no saved song, so the kept media file is left for the
    // download to continue.
    if (!song.isFile() || song.isSymLink() || song.size() == 0)
        return false;
    // The song file alone proves nothing: without a kept file that can be taken, the answer is
    // false.
    return TakeKeptMedia(KeptMediaOf(videoId, savePath));
}

void ForgetKeptMedia(const QString& videoId, const QString& savePath)
{
    // The result is dropped on purpose: a kept file that is missing or held elsewhere leaves
    // nothing to do.
    if (!videoId.isEmpty() && !savePath.isEmpty())
        TakeKeptMedia(KeptMediaOf(videoId, savePath));
}

namespace {

// A loaded task whose kept file another running program is writing (the
// same list opened twice, or the tool continuing the song) starts again in
// a file of its own rather than writing into the other's.
void TakeOwnFile(TDownloadItem& item)
{
    const QFileInfo kept(item.FileName());
    QString base = kept.fileName();
    // "a.mp3.twk-x" is cut at 5 to "a.mp3". The last match is taken, so a title that itself
    // contains the tag keeps it.
    const qsizetype tag = base.lastIndexOf(QLatin1String(".twk-"));
    if (tag < 0)
        return; // not a kept name: no other program takes it up
    base.truncate(tag);
    const QString own = TempNames::CreateExclusive(kept.absolutePath(), base, TempNames::KMedia);
    if (own.isEmpty())
        return;
    // The item and its comment both name the file, so they change together.
    item.SetFileName(own);
    item.Comment().SetValue(SongKey::TempPath, own);
}

} // namespace

void RemoveMediaFiles(const QStringList& files, const TDownloadList& remaining)
{
    // Both sides are compared as absolute paths, so different spellings of a relative and an
    // absolute name still match. Finished tasks count here too.
    QSet<QString> named;
    for (int i = 0; i < remaining.ItemCount(); ++i)
        named.insert(QFileInfo(remaining.GetItem(i)->FileName()).absoluteFilePath());
    for (const QString& file : files) {
        if (!file.isEmpty() && !named.contains(QFileInfo(file).absoluteFilePath()))
            TempNames::RemoveOwnFile(file, {TempNames::KMedia});
    }
}

QSet<QString> UnfinishedMediaFiles(const TDownloadList& list)
{
    QSet<QString> files;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem* item = list.GetItem(i);
        // A finished task needs its media file no more, and a task without a file name has none to
        // protect.
        if (item->DownloadState() != KFinished && !item->FileName().isEmpty())
            files.insert(QFileInfo(item->FileName()).absoluteFilePath());
    }
    return files;
}

void MarkLoadedPartials(TDownloadList& list)
{
    const bool enabled = ResumeDownloadsEnabled();
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem* item = list.GetItem(i);
        if (item->DownloadState() == KFinished || item->Running())
            continue;
        // Holding does not depend on the option: even a task that starts from zero must not write
        // into another program's file.
        if (!item->FileName().isEmpty() && !TempNames::HoldKept(item->FileName()))
            TakeOwnFile(*item);
        // Read only now, because TakeOwnFile may have given the item another name.
        const QFileInfo file(item->FileName());
        item->SetContinuePartial(enabled && file.isFile() && !file.isSymLink() && file.size() > 0);
    }
}

namespace {

// "TemporaryDir", or the folder it stands for while empty.
QString ConfiguredTempFolder(TKTSettings& settings)
{
    const QString path = settings.GetSettingString(AppKey::TemporaryDir);
    return path.isEmpty() ? JoinPath(settings.UserDataPath(), QStringLiteral("Downloading")) : path;
}

} // namespace

QString GetTempFolder()
{
    TKTSettings* settings = GetSettings();
    const QString path = ConfiguredTempFolder(*settings);
    QDir().mkpath(path);
    settings->SetSettingstring(AppKey::TemporaryDir, path);
    return IncludeBackslash(path);
}

void ClearTempFolder(const QSet<QString>& keep)
{
    // Only names this program gives its media files, and only those of this
    // process or of one that no longer runs: the folder may be a user's own,
    // and another running instance may be downloading into it.
    TempNames::RemoveOwnFiles(GetTempFolder(), {TempNames::KMedia});
    // keep protects kept names only; the call above removes this run's exclusive names without
    // consulting it.
    TempNames::RemoveKeptFiles(GetTempFolder(), {TempNames::KMedia}, keep);
}

TLeftoverPlaces LeftoverPlaces(const QStringList& targetFolders)
{
    TKTSettings* settings = GetSettings();
    TLeftoverPlaces places;
    places.TempFolder = ConfiguredTempFolder(*settings);
    places.UserDataFolder = settings->UserDataPath();
    places.TargetFolders = targetFolders;
    places.TargetFolders.append(settings->GetSettingString(AppKey::MusicSaveTo));
    places.TargetFolders.removeAll(QString());
    places.TargetFolders.removeDuplicates();
    return places;
}

int RemoveLeftoversIn(const TLeftoverPlaces& places, const QDateTime& start, const QSet<QString>& keep,
                      const std::atomic<bool>* stop)
{
    // Each place is searched only for the kinds of file written there, and keep applies to media
    // files alone.
    int removed = TempNames::RemoveOwnFiles(places.TempFolder, {TempNames::KMedia}, start, keep, stop);
    removed += TempNames::RemoveOwnFiles(places.UserDataFolder, {TempNames::KSave}, start, {}, stop);
    for (const QString& folder : places.TargetFolders)
        removed +=
            TempNames::RemoveOwnFiles(folder, {TempNames::KPart, TempNames::KRebuild}, start, {}, stop);
    if (removed > 0)
        KTDebugLog::Log(QStringLiteral("Removed %1 leftovers of an earlier run").arg(removed),
                        QStringLiteral("TaskList"));
    return removed;
}

int RemoveLeftovers(const QDateTime& start, const QStringList& targetFolders, const QSet<QString>& keep)
{
    return RemoveLeftoversIn(LeftoverPlaces(targetFolders), start, keep);
}
