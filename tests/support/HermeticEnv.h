// Points HOME, the XDG folders, the runtime folder and the all-users folder at
// a fresh temporary directory, so that no test touches the real user's files.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class HermeticEnv
{
public:
    HermeticEnv();
    ~HermeticEnv();

    QString Root() const { return m_dir.path(); }
    QString Home() const { return Root() + QLatin1String("/home"); }
    QString DataHome() const { return Home() + QLatin1String("/.local/share"); }
    QString CommonData() const { return Root() + QLatin1String("/common"); }
    QString Runtime() const { return Root() + QLatin1String("/run"); }
    // A folder that stands for the program folder of an installation.
    QString ProgramDir() const { return Root() + QLatin1String("/program"); }

    // The environment for child processes started by a test.
    QProcessEnvironment Environment() const { return QProcessEnvironment::systemEnvironment(); }

    static void WriteFile(const QString& path, const QByteArray& bytes);
    static QByteArray ReadFile(const QString& path);

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[7];
};
