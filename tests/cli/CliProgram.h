// A private program folder for tunewell-cli: the executable, the pages and a
// const.dat whose site addresses point at a running tunewell-sitesim, so that
// each test runs the real tool against its own site and its own settings.
#pragma once

#include <QString>
#include <QStringList>

class HermeticEnv;
class QProcess;
class TSiteSim;

struct TCliResult
{
    int ExitCode = -1;
    bool Crashed = false;
    QString Out;
    QString Err;

    QStringList OutLines() const;
};

class TCliProgram
{
public:
    // Copies the build's tunewell-cli and res/ into env's program folder and
    // writes the shipped const.dat moved to site's port.
    bool Prepare(const HermeticEnv& env, const TSiteSim& site);
    QString Executable() const { return m_executable; }

    TCliResult Run(const QStringList& args, int timeoutMs = 120000) const;
    // Starts the tool without waiting, for tests that signal it.
    void Start(QProcess& process, const QStringList& args) const;
    // The rest of a started process's run.
    static TCliResult Finish(QProcess& process, int timeoutMs = 120000);

private:
    QString m_executable;
};
