#include "FollowedLists.h"

#include "BatchPlaylists.h"
#include "ExtractorAnswer.h"
#include "FileNamePattern.h"
#include "KTSettings.h"
#include "KTSharedFile.h"
#include "KTTempNames.h"
#include "KTUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

bool IsOfferedBitrate(int kbps)
{
    return kbps == 0 || kbps == 64 || kbps == 128 || kbps == 192 || kbps == 320;
}

QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c == QChar(0x7f))
            c = QLatin1Char(' ');
    }
    return line.simplified();
}

QJsonArray EntriesJson(const QList<TFollowedEntry>& entries)
{
    QJsonArray array;
    for (const TFollowedEntry& e : entries) {
        QJsonObject object{{QLatin1String("key"), e.Key},
                           {QLatin1String("title"), e.Title},
                           {QLatin1String("seconds"), e.Seconds}};
        if (!e.SavedPath.isEmpty())
            object.insert(QLatin1String("saved"), e.SavedPath);
        array.append(object);
    }
    return array;
}

// Entries as the file holds them; one with a key no download would take, or
// a saved path that is not absolute, is left out.
QList<TFollowedEntry> EntriesOf(const QJsonArray& array)
{
    QList<TFollowedEntry> entries;
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        TFollowedEntry e;
        e.Key = o.value(QLatin1String("key")).toString();
        e.Title = OneLine(o.value(QLatin1String("title")).toString());
        e.Seconds = qMax(0, o.value(QLatin1String("seconds")).toInt());
        e.SavedPath = o.value(QLatin1String("saved")).toString();
        const bool keyOk =
            IsWebAddress(e.Key) ||
            QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,64}$")).match(e.Key).hasMatch();
        if (!keyOk || (!e.SavedPath.isEmpty() && !QDir::isAbsolutePath(e.SavedPath)))
            continue;
        if (entries.size() < TFollowedLists::KMaxEntries)
            entries.append(e);
    }
    return entries;
}

} // namespace

QString TFollowedList::PlaylistFile() const
{
    return PlaylistFileName(Folder, Title.isEmpty() ? QStringLiteral("playlist") : Title, 1);
}

TFollowChanges MergeFollowedList(TFollowedList& list, const QList<TFollowedEntry>& online,
                                 const std::function<QString(const TFollowedEntry&)>& savedElsewhere)
{
    TFollowChanges changes;
    QHash<QString, TFollowedEntry> known;
    for (const TFollowedEntry& e : std::as_const(list.Entries))
        known.insert(e.Key, e);
    for (const TFollowedEntry& e : std::as_const(list.Removed))
        known.insert(e.Key, e);

    QList<TFollowedEntry> now;
    QSet<QString> onlineKeys;
    for (const TFollowedEntry& fresh : online) {
        if (onlineKeys.contains(fresh.Key))
            continue; // a list may hold a song twice; it is saved once
        if (now.size() >= TFollowedLists::KMaxEntries)
            break; // what the file keeps of a list
        onlineKeys.insert(fresh.Key);
        TFollowedEntry entry = fresh;
        entry.SavedPath = known.value(fresh.Key).SavedPath;
        if (entry.SavedPath.isEmpty()) {
            const QString elsewhere = savedElsewhere ? savedElsewhere(entry) : QString();
            if (elsewhere.isEmpty())
                changes.ToQueue.append(entry);
            else
                entry.SavedPath = elsewhere;
        }
        now.append(entry);
    }
    QList<TFollowedEntry> removed;
    for (const TFollowedEntry& old : std::as_const(list.Removed)) {
        if (!onlineKeys.contains(old.Key))
            removed.append(old);
    }
    for (const TFollowedEntry& old : std::as_const(list.Entries)) {
        if (!onlineKeys.contains(old.Key)) {
            removed.append(old);
            changes.NewRemoved.append(old);
        }
    }
    list.Entries = now;
    // The oldest losses go first once a list has lost more than the file keeps.
    if (removed.size() > TFollowedLists::KMaxEntries)
        removed = removed.mid(removed.size() - TFollowedLists::KMaxEntries);
    list.Removed = removed;
    return changes;
}

QString TFollowedLists::DefaultFileName()
{
    TKTSettings* settings = GetSettings();
    return settings ? JoinPath(settings->UserDataPath(), QStringLiteral("follows.sav")) : QString();
}

QString TFollowedLists::Problem(const TFollowedList& list)
{
    if (!IsWebAddress(list.Address))
        return QStringLiteral("not an http(s) address: ") + OneLine(list.Address);
    if (!QDir::isAbsolutePath(list.Folder))
        return QStringLiteral("the folder must be an absolute path: ") + OneLine(list.Folder);
    if (!IsOfferedBitrate(list.Bitrate))
        return QStringLiteral("the bit rate is one of 64, 128, 192, 320 and best (or 0)");
    if (!list.Pattern.isEmpty()) {
        const QString problem = FileNamePattern::Problem(list.Pattern);
        if (!problem.isEmpty())
            return QStringLiteral("the file-name pattern: ") + problem;
    }
    return QString();
}

const TFollowedList* TFollowedLists::Find(const QString& address) const
{
    for (const TFollowedList& list : FLists) {
        if (list.Address == address)
            return &list;
    }
    return nullptr;
}

bool TFollowedLists::Load()
{
    FError.clear();
    FLists.clear();
    QFile file(FFileName);
    if (!file.exists())
        return true;
    const QString shown = QDir::toNativeSeparators(FFileName);
    if (!QFileInfo(FFileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        FError = shown + QLatin1String(": cannot be read");
        return false;
    }
    if (file.size() > KMaxFileBytes) {
        FError = shown +
                 QStringLiteral(": larger than %1 MiB, not one the program wrote").arg(KMaxFileBytes >> 20);
        return false;
    }
    return Parse(file.readAll());
}

bool TFollowedLists::Parse(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (!doc.isObject() || !doc.object().value(QLatin1String("lists")).isArray()) {
        FError = QDir::toNativeSeparators(FFileName) + QLatin1String(": not a list of followed playlists");
        return false;
    }
    QSet<QString> addresses;
    for (const QJsonValue& value : doc.object().value(QLatin1String("lists")).toArray()) {
        const QJsonObject o = value.toObject();
        TFollowedList list;
        list.Address = o.value(QLatin1String("address")).toString();
        list.Title = OneLine(o.value(QLatin1String("title")).toString());
        list.Folder = QDir::cleanPath(o.value(QLatin1String("folder")).toString());
        list.Bitrate = o.value(QLatin1String("bitrate")).toInt(-1);
        list.Pattern = o.value(QLatin1String("pattern")).toString();
        list.LastCheck = OneLine(o.value(QLatin1String("checked")).toString());
        list.Entries = EntriesOf(o.value(QLatin1String("entries")).toArray());
        list.Removed = EntriesOf(o.value(QLatin1String("removed")).toArray());
        // A list someone else wrote in is not followed: it would save where it says.
        if (!Problem(list).isEmpty() || addresses.contains(list.Address) || FLists.size() >= KMaxLists)
            continue;
        addresses.insert(list.Address);
        FLists.append(list);
    }
    return true;
}

QByteArray TFollowedLists::Serialize() const
{
    QJsonArray lists;
    for (const TFollowedList& list : FLists) {
        lists.append(QJsonObject{{QLatin1String("address"), list.Address},
                                 {QLatin1String("title"), list.Title},
                                 {QLatin1String("folder"), list.Folder},
                                 {QLatin1String("bitrate"), list.Bitrate},
                                 {QLatin1String("pattern"), list.Pattern},
                                 {QLatin1String("checked"), list.LastCheck},
                                 {QLatin1String("entries"), EntriesJson(list.Entries)},
                                 {QLatin1String("removed"), EntriesJson(list.Removed)}});
    }
    return QJsonDocument(QJsonObject{{QLatin1String("lists"), lists}}).toJson(QJsonDocument::Indented);
}

bool TFollowedLists::Update(const std::function<void(QList<TFollowedList>& lists)>& change)
{
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        FError = QDir::toNativeSeparators(folder) + QLatin1String(": the folder cannot be created");
        return false;
    }
    // The window and the tool may both change the lists: each reads and
    // replaces the file in turn, so that neither writes over the other's change.
    TKTSharedFile shared(FFileName);
    shared.Lock();
    if (!Load())
        return false;
    change(FLists);
    for (qsizetype i = FLists.size() - 1; i >= 0; --i) {
        if (!Problem(FLists[i]).isEmpty())
            FLists.removeAt(i);
    }
    const QByteArray bytes = Serialize();
    // A file the next read would refuse is not written: the lists it holds stay usable.
    if (bytes.size() > KMaxFileBytes) {
        FError = QDir::toNativeSeparators(FFileName) +
                 QStringLiteral(": the lists would take more than %1 MiB").arg(KMaxFileBytes >> 20);
        return false;
    }
    QString why;
    if (!TempNames::SaveFileAtomically(shared.Target(), bytes, &why)) {
        FError = QDir::toNativeSeparators(FFileName) + QLatin1String(": cannot be written (") + why +
                 QLatin1Char(')');
        return false;
    }
    return true;
}
