// tunewell-cli: the program's search, browse and download chain without a
// window, for scripts and for checking the whole chain quickly. It reads the
// same settings as the program and prints one result per line.

#include "CliArgs.h"
#include "CliBrowse.h"
#include "CliCommands.h"
#include "CliEngine.h"
#include "CliOutput.h"
#include "KTMemory.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    LimitAllocatorArenas();
    const QDateTime started = QDateTime::currentDateTime();
    QCoreApplication app(argc, argv);
    SetCountProgramStart(false);
    QString error;
    const std::optional<TCliArgs> args = ParseCliArgs(app.arguments().mid(1), &error);
    if (!args) {
        PrintError(error);
        std::fputs(CliUsage().toUtf8().constData(), stderr);
        return 2;
    }
    if (args->Command == QLatin1String("help")) {
        PrintLine(CliUsage(args->Operands.value(0)).chopped(1));
        return 0;
    }
    if (args->Command == QLatin1String("version")) {
        PrintLine(QStringLiteral("tunewell-cli ") + GetSettings()->GetSettingString(KTKey::AppVer));
        FreeSettings();
        return 0;
    }
    // What a killed run (of the tool or the program) left behind, also in the
    // folder this run saves to: a run killed while converting left its MP3's
    // temporary there.
    QStringList targets;
    if (args->Has(QStringLiteral("dir")))
        targets.append(QDir::current().absoluteFilePath(args->Option(QStringLiteral("dir"))));
    RemoveLeftovers(started, targets);
    int rc = 0;
    {
        TCliEngine engine;
        rc = RunCliCommand(*args, engine);
    }
    FreeSettings();
    return rc;
}
