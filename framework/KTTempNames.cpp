#include "KTTempNames.h"

#include "KTSharedFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TempNames {

namespace {

constexpr int KMaxNameBytes = 255;

// Reads errno, so call it before anything else can change that.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Cut on a character boundary so that the encoded name fits.
QString CutToBytes(const QString& text, int maxBytes)
{
    QString result = text;
    // The limit counts encoded bytes, not characters: in UTF-8 an "ä" takes two.
    while (!result.isEmpty() && QFile::encodeName(result).size() > maxBytes) {
        result.chop(1);
        // Chopping the second half of a surrogate pair leaves the first half alone, which is no
        // character, so it goes too.
        if (!result.isEmpty() && result.back().isHighSurrogate())
            result.chop(1);
    }
    return result;
}

// Group 1 is the process id, group 2 the suffix: "a.mp3.tw123-0a1b2c3d.part" gives 123 and
// ".part". The leading ".*" is greedy, so the last tag in a name counts. The dot option is there
// because a file name may contain line breaks.
const QRegularExpression& NamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.*\\.tw([0-9]{1,10})-[0-9a-f]{8}(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// The "k" keeps the two kinds apart: NamePattern wants a digit right after "tw".
const QRegularExpression& KeptPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.*\\.twk-[0-9a-f]{16}(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Why an opened file may not be written in place; empty when it may.
QString RefuseOpened(int fd)
{
    struct stat st
    {
    };
    // Asks the descriptor and not the path, so the answer holds for the very file that was opened.
    if (::fstat(fd, &st) != 0)
        return ErrnoText();
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a plain file");
    if (st.st_uid != ::getuid())
        return QStringLiteral("the file belongs to another user");
    if (st.st_nlink != 1)
        return QStringLiteral("the file has other names (a hard link)");
    return {};
}

// Kept files this process holds, by absolute path: the descriptor that
// carries the lock.
QMutex g_heldLock;
QHash<QString, int> g_held;
// Each hold is an open descriptor: a list of thousands of waiting songs must
// not use up the process's share, which its connections need too.
constexpr qsizetype KMaxHeld = 256;

// Whether another process holds the kept file at path; a file that cannot
// be opened is held by nobody.
bool HeldElsewhere(const QString& path)
{
    {
        // The lock belongs to the open descriptor, so a second open in this process would collide
        // with our own hold and look like a stranger's. The table has to be asked first.
        const QMutexLocker locker(&g_heldLock);
        if (g_held.contains(path))
            return false;
    }
    // O_NONBLOCK keeps the open from waiting if the name turns out to be a pipe.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared lock is refused only while somebody has the exclusive one from HoldKept. If it is
    // granted, the close below gives it back.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool IsOwnRegularFile(const QByteArray& path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

// The random number is padded to eight digits because NamePattern demands exactly that many: 255
// becomes "000000ff".
QString Tag()
{
    return QStringLiteral("tw%1-%2")
        .arg(qint64(::getpid()))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QString CreateExclusive(const QString& folder, const QString& base, const QString& suffix, QString* error)
{
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Only a name already taken leads to another try with a new tag; other errors would come back
    // each time and end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tail = QLatin1Char('.') + Tag() + suffix;
        // Only the base is cut, since the tail must stay readable for IsOwnName. A tail
        // ".tw1234-0a1b2c3d.part" has 21 bytes and leaves 234 for the base.
        const QString name = CutToBytes(base, KMaxNameBytes - int(QFile::encodeName(tail).size())) + tail;
        const QString path = dir + name;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            if (error)
                *error = ErrnoText();
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("no free temporary name");
    return {};
}

bool IsOwnName(const QString& fileName, const QStringList& suffixes, qint64* creatorPid)
{
    const QRegularExpressionMatch m = NamePattern().match(fileName);
    if (!m.hasMatch() || !suffixes.contains(m.captured(2)))
        return false;
    if (creatorPid)
        *creatorPid = m.captured(1).toLongLong();
    return true;
}

QString OwnBaseName(const QString& fileName)
{
    static const QRegularExpression tail(
        QStringLiteral("\\.tw[0-9]{1,10}-[0-9a-f]{8}(\\.mtd|\\.part|~|\\.tmp)$"));
    QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    for (QRegularExpressionMatch m = tail.match(name); m.hasMatch() && m.capturedStart() > 0;
         m = tail.match(name))
        name.truncate(m.capturedStart());
    return name;
}

bool IsProcessAlive(qint64 pid)
{
    // kill() takes zero and negative numbers as process groups, not as one process.
    if (pid <= 0)
        return false;
    // Signal 0 only tests and sends nothing. EPERM means that the process exists but belongs to
    // another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int RemoveOwnFiles(const QString& folder, const QStringList& suffixes, const QDateTime& olderThan,
                   const QSet<QString>& keep, const std::atomic<bool>* stop)
{
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    const qint64 self = ::getpid();
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (stop && *stop)
            break;
        qint64 pid = 0;
        if (!IsOwnName(name, suffixes, &pid))
            continue;
        if (pid != self && IsProcessAlive(pid))
            continue; // a running instance may still be writing it
        if (olderThan.isValid() && pid == self)
            continue; // looking for an earlier run's leftovers: this run's files are in use
        // The entries in keep are absolute paths, so the name is made absolute before comparing.
        if (!keep.isEmpty() && keep.contains(QFileInfo(dir.filePath(name)).absoluteFilePath()))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st
        {
        };
        // lstat looks at the name itself, so a link put there since the listing is skipped.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // Compared in milliseconds; a file written exactly at olderThan stays.
        if (olderThan.isValid() && QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                                  st.st_mtim.tv_nsec / 1000000) >= olderThan)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

QString KeptName(const QString& folder, const QString& base, const QString& key, const QString& suffix)
{
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Sixteen hex digits are the first 64 bits of the hash, the length KeptPattern expects.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString tail = QStringLiteral(".twk-") + QString::fromLatin1(hash) + suffix;
    return dir + CutToBytes(base, KMaxNameBytes - int(QFile::encodeName(tail).size())) + tail;
}

bool PrepareKept(const QString& path, bool* created, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    if (created)
        *created = false;
    // O_EXCL makes success proof that the file is new. Only EEXIST goes on to judge what is
    // already there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        ::close(fd);
        if (created)
            *created = true;
        return true;
    }
    if (errno != EEXIST) {
        if (error)
            *error = ErrnoText();
        return false;
    }
    // Judged on the file itself, opened without following a link.
    const int existing = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // O_NOFOLLOW makes the open fail on a link, so a link ends up here as refused.
    const QString refused =
        existing < 0 ? QStringLiteral("the name is held by something else") : RefuseOpened(existing);
    if (existing >= 0)
        ::close(existing);
    if (refused.isEmpty())
        return true;
    if (error)
        *error = refused;
    return false;
}

// The lock lasts as long as the descriptor stays in g_held, and a second call for the same path
// changes nothing. The file must exist first: a hold on a missing file reports true but locks
// nothing.
bool HoldKept(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QMutexLocker locker(&g_heldLock);
    if (g_held.contains(absolute))
        return true;
    if (g_held.size() >= KMaxHeld)
        return true; // as before holds existed: unguarded, not refused
    const int fd =
        ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return true; // nothing there to share
    // LOCK_NB returns at once, so a file in use elsewhere gives false and no wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return !busy; // a file system without locks: as before, alone
    }
    g_held.insert(absolute, fd);
    return true;
}

void LetGoKept(const QString& path)
{
    const QMutexLocker locker(&g_heldLock);
    // take() gives 0 for a path that is not held, which the test below passes over. Closing the
    // descriptor drops the lock.
    const int fd = g_held.take(QFileInfo(path).absoluteFilePath());
    if (fd > 0)
        ::close(fd);
}

int OpenForDownload(const QString& path, QString* error)
{
    // There is no O_TRUNC, so the bytes of an earlier run survive and can be continued. The caller
    // has to close the descriptor it gets.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (error)
            *error = errno == ELOOP ? QStringLiteral("the name is a link") : ErrnoText();
        return -1;
    }
    const QString refused = RefuseOpened(fd);
    if (refused.isEmpty())
        return fd;
    ::close(fd);
    if (error)
        *error = refused;
    return -1;
}

bool IsKeptName(const QString& fileName, const QStringList& suffixes)
{
    const QRegularExpressionMatch m = KeptPattern().match(fileName);
    return m.hasMatch() && suffixes.contains(m.captured(1));
}

int RemoveKeptFiles(const QString& folder, const QStringList& suffixes, const QSet<QString>& keep)
{
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    QSet<QString> kept;
    // Made absolute like the paths built in the loop, or the lookup would miss them.
    for (const QString& path : keep)
        kept.insert(QFileInfo(path).absoluteFilePath());
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsKeptName(name, suffixes))
            continue;
        const QString path = QFileInfo(dir.filePath(name)).absoluteFilePath();
        if (kept.contains(path) || HeldElsewhere(path))
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        if (IsOwnRegularFile(encoded) && ::unlink(encoded.constData()) == 0) {
            // Let go only after the unlink, so that no other process can lock the file by its name
            // in between.
            LetGoKept(path);
            ++removed;
        }
    }
    return removed;
}

bool RemoveOwnFile(const QString& path, const QStringList& suffixes)
{
    const QString name = QFileInfo(path).fileName();
    qint64 creator = 0;
    // A kept name counts whoever made it, while a per-run name must carry this process's id.
    const bool ours =
        IsKeptName(name, suffixes) || (IsOwnName(name, suffixes, &creator) && creator == qint64(::getpid()));
    const QByteArray encoded = QFile::encodeName(path);
    if (!ours || !IsOwnRegularFile(encoded) || ::unlink(encoded.constData()) != 0)
        return false;
    LetGoKept(path);
    return true;
}

namespace {

// Sets error (when asked for) and answers false.
bool Failed(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool SyncPath(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// temp's content copied into a fresh file of the program's naming in
// target's folder, synced; the copy's path, or empty (error says why).
QString CopyBeside(const QString& temp, const QString& target, QString* error)
{
    const QFileInfo info(target);
    QString failure;
    const QString copy = CreateExclusive(info.absolutePath(), info.fileName(), KSave, &failure);
    if (copy.isEmpty()) {
        Failed(error, failure);
        return {};
    }
    QFile from(temp);
    QFile to(copy);
    bool ok = from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !from.atEnd()) {
        const QByteArray chunk = from.read(256 * 1024);
        ok = !chunk.isEmpty() && to.write(chunk) == chunk.size();
    }
    ok = ok && to.flush() && ::fsync(to.handle()) == 0;
    if (!ok)
        failure = to.error() != QFileDevice::NoError     ? to.errorString()
                  : from.error() != QFileDevice::NoError ? from.errorString()
                                                         : ErrnoText();
    to.close();
    ok = ok && to.setPermissions(from.permissions());
    if (!ok) {
        QFile::remove(copy);
        Failed(error, failure.isEmpty() ? to.errorString() : failure);
        return {};
    }
    return copy;
}

} // namespace

bool Publish(const QString& temp, const QString& target, QString* error)
{
    if (temp.isEmpty() || target.isEmpty())
        return Failed(error, QStringLiteral("no file name"));
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    // Never through a link: the temporary is the program's own file.
    if (!SyncPath(from, O_NOFOLLOW))
        return Failed(error, ErrnoText());
    if (std::rename(from.constData(), to.constData()) != 0) {
        if (errno != EXDEV)
            return Failed(error, ErrnoText());
        // Another file system: the copy beside the target is what changes
        // the name in one step.
        const QString copy = CopyBeside(temp, target, error);
        if (copy.isEmpty())
            return false;
        if (std::rename(QFile::encodeName(copy).constData(), to.constData()) != 0) {
            const QString why = ErrnoText();
            QFile::remove(copy);
            return Failed(error, why);
        }
        QFile::remove(temp);
    }
    // The new name itself survives a crash only once the folder is synced;
    // the file is in place either way, so a folder that refuses is no failure.
    SyncPath(QFile::encodeName(QFileInfo(target).absolutePath()), O_DIRECTORY);
    return true;
}

bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return SaveFileAtomically(
        fileName, [&bytes](const TWriteBytes& write) { return write(bytes.constData(), bytes.size()); },
        error);
}

bool SaveFileAtomically(const QString& name, const std::function<bool(const TWriteBytes& write)>& produce,
                        QString* error)
{
    // A link at the name stays a link: the file it stands for is replaced,
    // in its own folder, so the rename stays within one file system.
    const QString fileName = TKTSharedFile::ResolveLinks(name);
    const QFileInfo info(fileName);
    QString failure;
    const QString temp = CreateExclusive(info.absolutePath(), info.fileName(), KSave, &failure);
    if (temp.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    const QByteArray tempPath = QFile::encodeName(temp);
    bool ok = false;
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        bool written = true;
        const TWriteBytes write = [fd, &written](const char* data, qsizetype size) {
            qsizetype done = 0;
            while (written && done < size) {
                const ssize_t n = ::write(fd, data + done, size_t(size - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    written = false;
                else
                    done += n;
            }
            return written;
        };
        const bool produced = produce(write);
        ok = produced && written && ::fsync(fd) == 0;
        if (!ok)
            failure =
                produced || !written ? ErrnoText() : QStringLiteral("the content could not be produced");
        ok = ::close(fd) == 0 && ok;
    } else {
        failure = ErrnoText();
    }
    // The replaced file keeps its permissions.
    struct stat st
    {
    };
    if (ok && ::stat(QFile::encodeName(fileName).constData(), &st) == 0)
        ::chmod(tempPath.constData(), st.st_mode & 07777);
    ok = ok && Publish(temp, fileName, &failure);
    if (!ok) {
        ::unlink(tempPath.constData());
        if (error)
            *error = failure;
    }
    return ok;
}

} // namespace TempNames
