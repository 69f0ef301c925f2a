#include "TaskOwner.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString BootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
}

// Field 22 of /proc/PID/stat; empty when the process does not exist.
QString StartTime(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = file.read(4096);
    // The command name in parentheses may hold blanks and parentheses itself.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name come the state (field 3) and so on: field 22 is index 19.
    if (fields.size() <= 19)
        return QString();
    return QString::fromLatin1(fields[19]);
}

// A socket bound to the owner's abstract name; -1 when the name is taken
// (its owner holds its lists) or no socket can be made.
int BindMark(const QString& owner)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: a leading NUL, no file; the boot id's dashes keep it printable.
    const QByteArray name = "tunewell-tasks:" + owner.toLatin1();
    const size_t length = std::min(name.size(), qsizetype(sizeof(address.sun_path) - 1));
    std::memcpy(address.sun_path + 1, name.constData(), length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address),
               socklen_t(sizeof(sa_family_t) + 1 + length)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::mutex leaseMutex;
int leaseCount = 0;
int leaseFd = -1;

} // namespace

QString ThisProcessTaskOwner()
{
    static const QString owner = []() -> QString {
        const qint64 pid = qint64(getpid());
        return BootId() + QLatin1Char(':') + QString::number(pid) + QLatin1Char(':') + StartTime(pid);
    }();
    return owner;
}

bool IsOtherLiveTaskOwner(const QString& owner)
{
    if (owner.isEmpty() || owner == ThisProcessTaskOwner())
        return false;
    const QStringList parts = owner.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != BootId())
        return false;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0 || StartTime(pid) != parts[2])
        return false;
    // The process runs; it holds tasks while its mark is bound.
    const int probe = BindMark(owner);
    if (probe < 0)
        return true;
    ::close(probe);
    return false;
}

TTaskOwnerLease::TTaskOwnerLease()
{
    const std::lock_guard<std::mutex> lock(leaseMutex);
    if (leaseCount++ == 0)
        leaseFd = BindMark(ThisProcessTaskOwner());
}

TTaskOwnerLease::~TTaskOwnerLease()
{
    const std::lock_guard<std::mutex> lock(leaseMutex);
    if (--leaseCount == 0 && leaseFd >= 0) {
        ::close(leaseFd);
        leaseFd = -1;
    }
}
