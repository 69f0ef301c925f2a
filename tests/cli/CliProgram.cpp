#include "CliProgram.h"

#include "HermeticEnv.h"
#include "SiteSim.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace {

// If the variable is unset this is empty, and Prepare would look for the program at the file
// system root.
QString BuildBinDir()
{
    return qEnvironmentVariable("TW_BIN_DIR");
}

// The tail keeps its leading slash, so /b/res/img/a.png lands in to + /img/a.png; from must not
// end in a slash.
bool CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

QStringList TCliResult::OutLines() const
{
    return Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TCliProgram::Prepare(const HermeticEnv& env, const TSiteSim& site)
{
    const QString bin = BuildBinDir();
    const QString program = env.ProgramDir();
    m_executable = program + QLatin1String("/tunewell-cli");
    QFile::remove(m_executable);
    if (!QFile::copy(bin + QLatin1String("/tunewell-cli"), m_executable))
        return false;
    if (!CopyTree(bin + QLatin1String("/res"), program + QLatin1String("/res")))
        return false;
    return site.WriteProgramConstants(program);
}

TCliResult TCliProgram::Run(const QStringList& args, int timeoutMs) const
{
    QProcess process;
    Start(process, args);
    return Finish(process, timeoutMs);
}

void TCliProgram::Start(QProcess& process, const QStringList& args) const
{
    process.start(m_executable, args);
    process.waitForStarted(10000);
}

TCliResult TCliProgram::Finish(QProcess& process, int timeoutMs)
{
    TCliResult result;
    // A timeout is reported as a crash, and so is a program that never started. The second wait
    // lets the killed process end before its status and output are read.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.Crashed = true;
    }
    result.Crashed = result.Crashed || process.exitStatus() != QProcess::NormalExit;
    result.ExitCode = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
