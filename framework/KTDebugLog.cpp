/*
 * Appends time-stamped lines to one file, which Log opens on first use and keeps open. One mutex
 * guards the file and its name; the active flag is atomic, so an inactive Log returns without
 * locking.
 */
#include "KTDebugLog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<bool> g_active{false};
QMutex g_mutex;
QString g_fileName;
QFile g_file;

} // namespace

namespace KTDebugLog {

void SetActive(bool active)
{
    g_active = active;
}

bool IsActive()
{
    return g_active;
}

void SetFileName(const QString& fileName)
{
    QMutexLocker lock(&g_mutex);
    // Closing the old file makes the next Log open the new one.
    if (g_file.isOpen())
        g_file.close();
    g_fileName = fileName;
}

QString FileName()
{
    QMutexLocker lock(&g_mutex);
    return g_fileName;
}

void Log(const QString& text, const QString& tag)
{
    if (!g_active)
        return;
    QMutexLocker lock(&g_mutex);
    if (g_fileName.isEmpty())
        return;
    if (!g_file.isOpen()) {
        g_file.setFileName(g_fileName);
        // A failed open drops this line, and the next call tries again.
        if (!g_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
    }
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (!tag.isEmpty())
        line += QLatin1String(" [") + tag + QLatin1Char(']');
    line += QLatin1Char(' ') + text + QLatin1Char('\n');
    g_file.write(line.toUtf8());
    // Flushed for each line, so the last ones survive a crash of the program.
    g_file.flush();
}

} // namespace KTDebugLog
