#include "KTSharedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the kernel gives up on a path: a longer chain is a loop.
constexpr int KMaxLinks = 40;
constexpr int KPollMs = 5;
constexpr int KMaxWaitMs = 10000;

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TKTSharedFile::TKTSharedFile(const QString& fileName) : FTarget(ResolveLinks(fileName)) {}

TKTSharedFile::~TKTSharedFile()
{
    Unlock();
}

QString TKTSharedFile::ResolveLinks(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    QString current = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    for (int depth = 0; depth < KMaxLinks; ++depth) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat st
        {
        };
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (st.st_uid != ::getuid() && st.st_uid != 0)
            return current;
        QByteArray buffer(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(encoded.constData(), buffer.data(), size_t(buffer.size()));
        if (n <= 0 || n >= buffer.size())
            return current;
        buffer.truncate(n);
        const QString link = QFile::decodeName(buffer);
        current = QDir::cleanPath(
            QDir::isAbsolutePath(link) ? link : QFileInfo(current).absolutePath() + u'/' + link);
    }
    // A loop: the name itself is replaced, as with any file that is no link.
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QString TKTSharedFile::LockFileName(const QString& target)
{
    return target + QLatin1String(".lock");
}

bool TKTSharedFile::Lock(QString* error)
{
    if (FLockFd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(LockFileName(FTarget));
    // The lock file is never written; it only has to be the same file for
    // every writer, and never a link that would create a file elsewhere.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = ErrnoText();
        return false;
    }
    // Holders keep it for one read and one write; a holder that is stopped
    // (a suspended process) must not freeze a window for good.
    for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waited += KPollMs) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (error)
                *error = ErrnoText();
            ::close(fd);
            return false;
        }
        if (waited >= KMaxWaitMs) {
            if (error)
                *error = QStringLiteral("another process keeps the file locked");
            ::close(fd);
            return false;
        }
        ::usleep(KPollMs * 1000);
    }
    FLockFd = fd;
    return true;
}

void TKTSharedFile::Unlock()
{
    if (FLockFd < 0)
        return;
    ::close(FLockFd); // closing lets go of the lock
    FLockFd = -1;
}
