#include "BatchPlaylists.h"

#include "DownloadSession.h"
#include "FileNamePattern.h"
#include "KTDebugLog.h"
#include "KTSharedFile.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "TaskOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A playlist line ends at a line break; a name or path may not hold one.
QString OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text)
        line += c.unicode() < 0x20 || c == QChar(0x7f) ? QLatin1Char(' ') : c;
    return line.simplified();
}

} // namespace

QString PlaylistEntryName(const QString& artist, const QString& title)
{
    const QString a = OneLine(artist);
    const QString t = OneLine(title);
    if (a.isEmpty())
        return t;
    return t.isEmpty() ? a : a + QLatin1String(" - ") + t;
}

QString PlaylistFileName(const QString& folder, const QString& keyword, int page)
{
    QString name = OneLine(keyword);
    if (name.isEmpty())
        name = QStringLiteral("playlist");
    if (page > 1)
        name += QStringLiteral(" (%1)").arg(page);
    // Cleaned first, so that a "/" in the keyword never makes a folder.
    return JoinPath(folder, FileNamePattern::SafeRelativePath(CleanFileName(name), QStringLiteral(".m3u8")));
}

QByteArray PlaylistText(const QList<TPlaylistEntry>& entries, const QString& folder)
{
    const QDir dir(folder);
    QString text = QStringLiteral("#EXTM3U\n");
    for (const TPlaylistEntry& entry : entries) {
        if (!entry.Saved)
            continue;
        QString path = QDir::fromNativeSeparators(dir.relativeFilePath(entry.SavePath));
        // A line starting with "#" would be read as a comment.
        if (path.startsWith(QLatin1Char('#')))
            path.prepend(QLatin1String("./"));
        text += QStringLiteral("#EXTINF:%1,%2\n")
                    .arg(entry.Seconds > 0 ? entry.Seconds : -1)
                    .arg(OneLine(entry.Name));
        text += path + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool WritePlaylist(const QString& fileName, const QList<TPlaylistEntry>& entries, QString* error)
{
    return TempNames::SaveFileAtomically(fileName, PlaylistText(entries, QFileInfo(fileName).absolutePath()),
                                         error);
}

namespace {

// The record's bytes, none of a file larger than a record gets: pages of ten
// thousand songs fit many times over, and reading a bigger file would take
// the memory of many.
QByteArray RecordBytes(QFile& file)
{
    if (file.size() <= TBatchPlaylists::KMaxRecordBytes)
        return file.readAll();
    KTDebugLog::Log(
        QStringLiteral("Batches: ") + file.fileName() +
            QStringLiteral(" is not read: larger than %1 MiB").arg(TBatchPlaylists::KMaxRecordBytes >> 20),
        QStringLiteral("Download"));
    return QByteArray();
}

} // namespace

TBatchPlaylists::TBatchPlaylists(TDownloadSession& session, QString recordFile, QObject* parent)
    : QObject(parent), FSession(session), FRecordFile(std::move(recordFile))
{
    Load();
    connect(&session, &TDownloadSession::SongTagged, this, &TBatchPlaylists::SongSaved);
}

QString TBatchPlaylists::BesideTaskList(const TDownloadSession& session)
{
    const QString list = session.TaskListFileName();
    return list.isEmpty() ? QString()
                          : JoinPath(QFileInfo(list).absolutePath(), QStringLiteral("batches.sav"));
}

void TBatchPlaylists::Add(const QString& playlistFile, const QList<TPlaylistEntry>& entries)
{
    DropForgotten();
    // The same page saved again into the same folder: the newer batch writes its playlist.
    for (qsizetype i = FBatches.size() - 1; i >= 0; --i) {
        if (FBatches[i].PlaylistFile == playlistFile)
            FBatches.removeAt(i);
    }
    FKnown.insert(playlistFile);
    TBatch batch{playlistFile, entries};
    const bool anySaved =
        std::any_of(entries.cbegin(), entries.cend(), [](const TPlaylistEntry& e) { return e.Saved; });
    if (anySaved)
        Write(batch);
    if (!std::all_of(entries.cbegin(), entries.cend(), [](const TPlaylistEntry& e) { return e.Saved; }))
        FBatches.append(batch);
    SaveRecord();
}

void TBatchPlaylists::SongSaved(const QString& savePath)
{
    bool changed = false;
    for (qsizetype i = FBatches.size() - 1; i >= 0; --i) {
        TBatch& batch = FBatches[i];
        bool listed = false;
        for (TPlaylistEntry& entry : batch.Entries) {
            if (entry.SavePath == savePath && !entry.Saved) {
                entry.Saved = true;
                listed = true;
            }
        }
        if (!listed)
            continue;
        changed = true;
        Write(batch);
        if (std::all_of(batch.Entries.cbegin(), batch.Entries.cend(),
                        [](const TPlaylistEntry& e) { return e.Saved; }))
            FBatches.removeAt(i);
    }
    if (changed) {
        DropForgotten();
        SaveRecord();
    }
}

QList<TPlaylistEntry> TBatchPlaylists::Entries(const QString& playlistFile) const
{
    for (const TBatch& batch : FBatches) {
        if (batch.PlaylistFile == playlistFile)
            return batch.Entries;
    }
    return {};
}

void TBatchPlaylists::DropForgotten()
{
    // A batch whose missing songs are no longer in the list waits for nothing.
    for (qsizetype i = FBatches.size() - 1; i >= 0; --i) {
        const QList<TPlaylistEntry>& entries = FBatches[i].Entries;
        const bool waits = std::any_of(entries.cbegin(), entries.cend(), [this](const TPlaylistEntry& e) {
            return !e.Saved && FSession.SaveNameHeld(e.SavePath);
        });
        if (!waits)
            FBatches.removeAt(i);
    }
}

bool TBatchPlaylists::Write(const TBatch& batch)
{
    QString error;
    if (!WritePlaylist(batch.PlaylistFile, batch.Entries, &error)) {
        emit Problem(QDir::toNativeSeparators(batch.PlaylistFile) + QLatin1String(": ") + error);
        return false;
    }
    emit PlaylistWritten(batch.PlaylistFile);
    return true;
}

QJsonArray TBatchPlaylists::ReadRecord(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(RecordBytes(file), &parseError);
    if (!doc.isArray()) {
        // Only playlists still to be completed are lost; the songs themselves are not.
        KTDebugLog::Log(QStringLiteral("Batches: ") + fileName + QLatin1String(" cannot be read: ") +
                            parseError.errorString(),
                        QStringLiteral("Download"));
        return {};
    }
    return doc.array();
}

void TBatchPlaylists::Load()
{
    if (FRecordFile.isEmpty() || !QFileInfo::exists(FRecordFile))
        return;
    // As the task list: batches taken over are marked as this window's under the same lock.
    TKTSharedFile shared(FRecordFile);
    shared.Lock();
    bool adopted = false;
    for (const QJsonValue& value : ReadRecord(shared.Target())) {
        const QJsonObject object = value.toObject();
        const QString owner = object.value(QLatin1String("owner")).toString();
        // The batch of another window that runs is that window's to follow.
        if (IsOtherLiveTaskOwner(owner))
            continue;
        adopted = adopted || (!owner.isEmpty() && owner != ThisProcessTaskOwner());
        TBatch batch;
        batch.PlaylistFile = object.value(QLatin1String("playlist")).toString();
        FKnown.insert(batch.PlaylistFile);
        for (const QJsonValue& song : object.value(QLatin1String("songs")).toArray()) {
            const QJsonObject s = song.toObject();
            TPlaylistEntry entry;
            entry.SavePath = s.value(QLatin1String("path")).toString();
            entry.Seconds = s.value(QLatin1String("seconds")).toInt();
            entry.Name = s.value(QLatin1String("name")).toString();
            entry.Saved = s.value(QLatin1String("saved")).toBool();
            if (QDir::isAbsolutePath(entry.SavePath))
                batch.Entries.append(entry);
        }
        // The record names only absolute files of our own kinds.
        if (QDir::isAbsolutePath(batch.PlaylistFile) &&
            batch.PlaylistFile.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) &&
            !batch.Entries.isEmpty())
            FBatches.append(batch);
    }
    if (adopted)
        SaveLocked(shared.Target());
}

void TBatchPlaylists::SaveRecord()
{
    if (FRecordFile.isEmpty())
        return;
    // Read again under the lock the windows over this folder share: the
    // batches this one never followed (another window's) are kept as they are.
    TKTSharedFile shared(FRecordFile);
    shared.Lock();
    SaveLocked(shared.Target());
}

void TBatchPlaylists::SaveLocked(const QString& target)
{
    const QString owner = ThisProcessTaskOwner();
    QJsonArray others;
    for (const QJsonValue& value : ReadRecord(target)) {
        const QJsonObject object = value.toObject();
        if (!FKnown.contains(object.value(QLatin1String("playlist")).toString()) &&
            object.value(QLatin1String("owner")).toString() != owner)
            others.append(object);
    }
    if (FBatches.isEmpty() && others.isEmpty()) {
        QFile::remove(target);
        return;
    }
    QJsonArray batches;
    for (const TBatch& batch : std::as_const(FBatches)) {
        QJsonArray songs;
        for (const TPlaylistEntry& entry : batch.Entries) {
            songs.append(QJsonObject{{QLatin1String("path"), entry.SavePath},
                                     {QLatin1String("seconds"), entry.Seconds},
                                     {QLatin1String("name"), entry.Name},
                                     {QLatin1String("saved"), entry.Saved}});
        }
        batches.append(QJsonObject{{QLatin1String("playlist"), batch.PlaylistFile},
                                   {QLatin1String("songs"), songs},
                                   {QLatin1String("owner"), owner}});
    }
    for (const QJsonValue& other : std::as_const(others))
        batches.append(other);
    QString error;
    if (!TempNames::SaveFileAtomically(target, QJsonDocument(batches).toJson(QJsonDocument::Indented),
                                       &error))
        emit Problem(QDir::toNativeSeparators(FRecordFile) + QLatin1String(": ") + error);
}
