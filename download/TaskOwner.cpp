#include "TaskOwner.h"

#include <QFile>
#include <QStringList>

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
    // A process killed but not yet reaped ("Z") has ended.
    if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X")
        return QString();
    return QString::fromLatin1(fields[19]);
}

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
    if (!ok || pid <= 0)
        return false;
    const QString start = StartTime(pid);
    return !start.isEmpty() && start == parts[2];
}
