#include "CliExtractor.h"

#include "CliArgs.h"
#include "CliOutput.h"
#include "ExtractorStatusModel.h"

#include <QEventLoop>

namespace {

void Wait(TExtractorStatusModel& model, void (TExtractorStatusModel::*signal)())
{
    QEventLoop loop;
    QObject::connect(&model, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

void PrintStatus(const TExtractorStatusModel& model)
{
    PrintRow({QStringLiteral("path"), model.PathText()});
    PrintRow({QStringLiteral("version"), model.VersionText()});
    PrintRow({QStringLiteral("state"), model.StateText()});
    PrintRow({QStringLiteral("runtime"), model.RuntimeText()});
}

} // namespace

int ExtractorCommand(const TCliArgs& args)
{
    const QString verb = args.Operands.first();
    TExtractorStatusModel model;
    model.Refresh();
    Wait(model, &TExtractorStatusModel::Changed);
    if (verb == QLatin1String("status")) {
        PrintStatus(model);
        return 0;
    }
    // One line a step on standard error, and a line at each further quarter.
    QString lastStep;
    int lastQuarter = -1;
    QObject::connect(&model, &TExtractorStatusModel::Progress, [&](const QString& step, int percent) {
        const int quarter = percent < 0 ? -1 : percent / 25;
        if (step == lastStep && quarter <= lastQuarter)
            return;
        lastStep = step;
        lastQuarter = quarter;
        PrintError(percent < 0 ? step : QStringLiteral("%1: %2%").arg(step).arg(percent));
    });
    bool ok = false;
    QString message;
    QEventLoop loop;
    QObject::connect(&model, &TExtractorStatusModel::Finished, &loop, [&](bool done, const QString& text) {
        ok = done;
        message = text;
        loop.quit();
    });
    if (verb == QLatin1String("runtime"))
        model.GetRuntime();
    else
        model.GetCurrent();
    loop.exec();
    if (!ok) {
        PrintError(message);
        return 1;
    }
    PrintLine(message);
    PrintStatus(model);
    return 0;
}
