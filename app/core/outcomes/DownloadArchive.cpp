#include "DownloadArchive.h"

#include "AppSettingKeys.h"
#include "DownloadSession.h"
#include "ExtractorAnswer.h"
#include "KTSettings.h"
#include "KTSharedFile.h"
#include "KTTempNames.h"
#include "KTUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TDownloadArchive::DefaultFileName()
{
    TKTSettings* settings = GetSettings();
    return settings ? JoinPath(settings->UserDataPath(), QStringLiteral("archive.txt")) : QString();
}

QString TDownloadArchive::ConfiguredFileName()
{
    TKTSettings* settings = GetSettings();
    const QString name = settings ? settings->GetSettingString(AppKey::ArchiveFile).trimmed() : QString();
    return name.isEmpty() ? DefaultFileName() : name;
}

bool TDownloadArchive::IsValidId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

bool TDownloadArchive::IsValidKey(const QString& key)
{
    // A song taken by its address has no id of the site's; the address is
    // its key. It holds no blank or control character, so it stays one field.
    return IsValidId(key) || (key.size() <= KMaxAddressKey && IsWebAddress(key));
}

namespace {

// A file's modification time is kept at the clock's coarse tick (a few
// milliseconds): a change made this close to a read may leave the stamp as
// it was, so such a read is not built on.
constexpr qint64 KRacyNs = 100'000'000;

qint64 NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

bool TDownloadArchive::Load()
{
    FError.clear();
    FEntries.clear();
    FText.clear();
    Unstamp();
    if (FFileName.isEmpty()) {
        FError = QStringLiteral("no archive file named");
        return false;
    }
    QFile file(FFileName);
    if (!file.exists()) {
        FStamp = TStamp();
        FReadAtNs = NowNs();
        FReadOk = true;
        return true;
    }
    const qint64 readAt = NowNs();
    if (!QFileInfo(FFileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("%1: cannot be read").arg(QDir::toNativeSeparators(FFileName));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FError = QStringLiteral("%1: cannot be read").arg(QDir::toNativeSeparators(FFileName));
        return false;
    }
    if (!Parse(bytes))
        return false;
    FReadAtNs = readAt;
    Stamp(file.handle());
    return true;
}

void TDownloadArchive::Stamp(int fd)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return;
    FStamp.Device = quint64(info.st_dev);
    FStamp.Inode = quint64(info.st_ino);
    // What was read, not what the file holds now: lines appended meanwhile
    // are read next time.
    FStamp.Size = FText.size();
    FStamp.ModifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    FReadOk = true;
}

bool TDownloadArchive::Refresh()
{
    if (!FReadOk || FFileName.isEmpty())
        return Load();
    TStamp now;
    struct stat info
    {
    };
    if (stat(QFile::encodeName(FFileName).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Load();
        now = {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
               qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
    const bool racy = FStamp.ModifiedNs != 0 && FStamp.ModifiedNs + KRacyNs >= FReadAtNs;
    if (now == FStamp && !racy) {
        FError.clear();
        return true;
    }
    // Lines added at the end by another run or tool: only they are read.
    if (now.Inode != 0 && now.Device == FStamp.Device && now.Inode == FStamp.Inode &&
        now.Size > FStamp.Size && FStamp.Size > 0 && FText.endsWith('\n') && ReadAppended())
        return true;
    return Load();
}

// False when what was read no longer begins the file, or what was added is
// not of the format: it is then read whole (and a damage reported as such).
bool TDownloadArchive::ReadAppended()
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 readAt = NowNs();
    struct stat info
    {
    };
    if (fstat(file.handle(), &info) != 0 || quint64(info.st_ino) != FStamp.Inode ||
        quint64(info.st_dev) != FStamp.Device)
        return false;
    // What was read must still be there, byte for byte: an edit that also
    // made the file longer is not an append. Comparing costs little beside
    // taking every line apart again.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() <= FText.size() || !bytes.startsWith(FText))
        return false;
    FError.clear();
    QHash<QString, qsizetype> entries;
    if (!ParseLines(bytes, FText.size(), int(FText.count('\n')) + 1, entries))
        return false;
    // A later line of an id is the one that counts, as in a whole read.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        FEntries.insert(it.key(), it.value());
    FText = bytes;
    FReadAtNs = readAt;
    Stamp(file.handle());
    return true;
}

bool TDownloadArchive::Parse(const QByteArray& bytes)
{
    if (!ParseLines(bytes, 0, 1, FEntries)) {
        FEntries.clear();
        return false;
    }
    FText = bytes;
    return true;
}

bool TDownloadArchive::ParseLines(const QByteArray& bytes, qsizetype from, int firstLine,
                                  QHash<QString, qsizetype>& into)
{
    // Line by line, so that a large file is never held twice more as text.
    if (bytes.indexOf('\0', from) >= 0) {
        FError = QStringLiteral("%1: not a text file").arg(QDir::toNativeSeparators(FFileName));
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    int number = firstLine;
    for (qsizetype start = from; start <= bytes.size(); ++number) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView raw(bytes.constData() + start, end - start);
        QString line = utf8.decode(raw);
        if (utf8.hasError()) {
            FError = QStringLiteral("%1: not a text file").arg(QDir::toNativeSeparators(FFileName));
            return false;
        }
        const qsizetype lineStart = start;
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString id = tab < 0 ? line.trimmed() : line.left(tab).trimmed();
        if (!IsValidKey(id)) {
            FError =
                QStringLiteral("%1, line %2: not an id").arg(QDir::toNativeSeparators(FFileName)).arg(number);
            return false;
        }
        // The tab is the line's first in its bytes as in its text.
        into.insert(id, tab < 0 ? qsizetype(-1) : lineStart + raw.indexOf('\t') + 1);
    }
    return true;
}

QString TDownloadArchive::SavedPath(const QString& id) const
{
    const qsizetype start = FEntries.value(id, -1);
    if (start < 0)
        return QString();
    qsizetype end = FText.indexOf('\n', start);
    if (end < 0)
        end = FText.size();
    if (end > start && FText.at(end - 1) == '\r')
        --end;
    return QString::fromUtf8(FText.constData() + start, end - start);
}

bool TDownloadArchive::Add(const QString& id, const QString& savedPath)
{
    if (!IsValidKey(id)) {
        FError = QStringLiteral("not an id: ") + id;
        return false;
    }
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        FError = QStringLiteral("%1: the folder cannot be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Other runs add to the same file at the same time: each reads and
    // replaces it in turn, so that no run writes over another's line.
    TKTSharedFile shared(FFileName);
    shared.Lock();
    if (!Refresh())
        return false;
    // A path with a line break would start a line of its own.
    QString path = savedPath;
    path.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = (id + QLatin1Char('\t') + path).toUtf8();
    QByteArray out;
    if (FEntries.contains(id)) {
        // The id's line is replaced in place: the newest path is the one asked about.
        const QList<QByteArray> lines = FText.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray& old = lines[i];
            const qsizetype tab = old.indexOf('\t');
            const QByteArray oldId = (tab < 0 ? old : old.left(tab)).trimmed();
            const bool mine = !old.startsWith('#') && QString::fromUtf8(oldId) == id;
            if (i > 0)
                out += '\n';
            out += mine ? line : old;
        }
    } else {
        out = FText;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += line + '\n';
    }
    QString why;
    if (!TempNames::SaveFileAtomically(shared.Target(), out, &why)) {
        FError = QStringLiteral("%1: cannot be written (%2)").arg(QDir::toNativeSeparators(FFileName), why);
        return false;
    }
    const bool replaced = FEntries.contains(id);
    FText = out;
    if (replaced) {
        // The lines after the id's moved: their places are found again.
        FEntries.clear();
        ParseLines(FText, 0, 1, FEntries);
    } else {
        FEntries.insert(id, FText.size() - line.size() - 1 + id.toUtf8().size() + 1);
    }
    // The file is now what was written: the next use need not read it.
    const int fd = ::open(QFile::encodeName(FFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        Stamp(fd);
        ::close(fd);
        // Written under the lock every writer of the program takes: the
        // file's stamp can be trusted however recent.
        FReadAtNs = FStamp.ModifiedNs + KRacyNs + 1;
    } else {
        Unstamp();
    }
    return true;
}

TArchiveKeeper::TArchiveKeeper(TDownloadSession& session, QString fileName, QObject* parent)
    : QObject(parent), FSession(session), FFileName(std::move(fileName))
{
    connect(&session, &TDownloadSession::SongTagged, this, &TArchiveKeeper::SongTagged);
}

bool TArchiveKeeper::IsEnabled() const
{
    return !FFileName.isEmpty() || GetSettings()->GetSetting(AppKey::ArchiveEnabled);
}

QString TArchiveKeeper::FileName() const
{
    return FFileName.isEmpty() ? TDownloadArchive::ConfiguredFileName() : FFileName;
}

TArchiveKeeper::EArchived TArchiveKeeper::Lookup(const QString& id, QString* savedPath, QString* error) const
{
    if (!IsEnabled())
        return KNotArchived;
    TDownloadArchive& archive = Archive();
    if (!archive.Refresh()) {
        if (error)
            *error = archive.Error();
        return KUnusable;
    }
    if (!archive.Contains(id))
        return KNotArchived;
    if (savedPath)
        *savedPath = archive.SavedPath(id);
    return KArchived;
}

TDownloadArchive& TArchiveKeeper::Archive() const
{
    // The options may name another file at any time.
    const QString name = FileName();
    if (!FArchive || FArchive->FileName() != name)
        FArchive = std::make_unique<TDownloadArchive>(name);
    return *FArchive;
}

void TArchiveKeeper::SongTagged(const QString& savePath, TTaskId task)
{
    if (!IsEnabled())
        return;
    const QString id = FSession.TaskSong(FSession.TaskRow(task)).Song.Id;
    if (!id.isEmpty())
        Record(id, savePath);
}

bool TArchiveKeeper::Record(const QString& id, const QString& savePath)
{
    if (!IsEnabled())
        return true;
    TDownloadArchive& archive = Archive();
    if (!archive.Add(id, savePath)) {
        emit Problem(archive.Error());
        return false;
    }
    emit Recorded(id, savePath);
    return true;
}
