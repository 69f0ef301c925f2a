/*
 * Swaps seven environment variables for paths below a temporary directory while the object lives
 * and puts the old values back in the destructor, before the directory member is removed; two
 * static helpers write and read files.
 */
#include "HermeticEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
// The position here is also the index into m_saved, so both loops and that array's size must
// change along with this list.
const char* const kVars[] = {"HOME",           "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TUNEWELL_COMMON_DATA",
                             "TMPDIR"};
}

HermeticEnv::HermeticEnv()
{
    QVERIFY2(m_dir.isValid(), "cannot create a temporary directory");
    for (int i = 0; i < 7; ++i)
        m_saved[i] = qgetenv(kVars[i]);
    QDir().mkpath(DataHome());
    QDir().mkpath(Home() + QLatin1String("/.config"));
    QDir().mkpath(Home() + QLatin1String("/.cache"));
    QDir().mkpath(Runtime());
    // The XDG rules demand a runtime folder that only its owner can access.
    QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(ProgramDir());
    QDir().mkpath(Root() + QLatin1String("/tmp"));
    qputenv("HOME", QFile::encodeName(Home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home() + QLatin1String("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Home() + QLatin1String("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime()));
    qputenv("TUNEWELL_COMMON_DATA", QFile::encodeName(CommonData()));
    qputenv("TMPDIR", QFile::encodeName(Root() + QLatin1String("/tmp")));
}

HermeticEnv::~HermeticEnv()
{
    for (int i = 0; i < 7; ++i) {
        // Null means the variable was unset; one that was set but empty is restored as empty.
        if (m_saved[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], m_saved[i]);
    }
}

void HermeticEnv::WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

QByteArray HermeticEnv::ReadFile(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one look alike to the caller.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
