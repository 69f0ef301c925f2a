#include "CliCommands.h"

#include "AppSettingKeys.h"

#include "CliArgs.h"
#include "CliBrowse.h"
#include "CliDownload.h"
#include "CliEngine.h"
#include "CliExtractor.h"
#include "CliFollow.h"
#include "CliOutput.h"
#include "ExtractorProcess.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "SiteOptions.h"

namespace {

int SearchCommand(const TCliArgs& args, TCliEngine& engine)
{
    TCliBrowse browse(engine);
    TSearchAnswer answer;
    const QString via = args.Option(QStringLiteral("via"));
    // The parser lets any text through for --via, so it is judged here. "site" and no option at
    // all have the same effect: the search is not forced through the extractor.
    if (!via.isEmpty() && via != QLatin1String("extractor") && via != QLatin1String("site")) {
        PrintError(QStringLiteral("--via takes \"extractor\" or \"site\""));
        return 2;
    }
    const int rc = browse.Search(args.Operands.first(), args.IntOption(QStringLiteral("page"), 1), answer,
                                 via == QLatin1String("extractor"));
    if (rc != 0)
        return rc;
    for (const TSearchEntry& entry : answer.Entries)
        PrintRow({entry.Id, ShownTitle(entry.Title), QString::number(entry.Long), entry.Popularity});
    PrintLine(QLatin1String("pages: ") + OneLine(answer.Pages.join(QLatin1Char(' '))));
    return 0;
}

int CategoriesCommand(TCliEngine& engine)
{
    TCliBrowse browse(engine);
    QList<QStringList> rows;
    const int rc = browse.Categories(rows);
    for (const QStringList& row : rows)
        PrintRow(row);
    return rc;
}

int CategoryCommand(const TCliArgs& args, TCliEngine& engine)
{
    TCliBrowse browse(engine);
    QList<QStringList> rows;
    const int rc = browse.Category(args.Operands.first(), args.Option(QStringLiteral("page")), rows);
    for (const QStringList& row : rows)
        PrintRow(row);
    return rc;
}

int ConfigCommand(const TCliArgs& args)
{
    TKTSettings* settings = GetSettings();
    const QString key = args.Operands.at(1);
    if (args.Operands.first() == QLatin1String("get")) {
        PrintLine(OneLine(settings->GetSettingString(key)));
        return 0;
    }
    if (key.compare(AppKey::MaxTasks.Name, Qt::CaseInsensitive) == 0) {
        // The window and this tool run the same limit; a value outside it is refused, not cut.
        bool ok = false;
        const int value = args.Operands.at(2).trimmed().toInt(&ok);
        if (!ok || value < AppKey::MaxTasksLowest || value > AppKey::MaxTasksHighest) {
            PrintError(QStringLiteral("%1 takes a whole number from %2 to %3")
                           .arg(AppKey::MaxTasks.Name)
                           .arg(AppKey::MaxTasksLowest)
                           .arg(AppKey::MaxTasksHighest));
            return 2;
        }
    }
    if (const std::optional<QString> problem = SettingValueProblem(key, args.Operands.at(2))) {
        PrintError(*problem);
        return 2;
    }
    settings->SetSettingstring(key, args.Operands.at(2));
    if (!settings->UpdateSettingINI()) {
        const QString why = settings->FolderProblem();
        PrintError(QStringLiteral("cannot write ") + settings->SettingFileName() +
                   (why.isEmpty() ? QString() : QLatin1String(": ") + why));
        return 1;
    }
    return 0;
}

int PathsCommand()
{
    TKTSettings* settings = GetSettings();
    PrintRow({QStringLiteral("program"), PrintablePath(GetExeDirNoSlash())});
    PrintRow({QStringLiteral("data"), PrintablePath(settings->UserDataPath())});
    PrintRow({QStringLiteral("settings"), PrintablePath(settings->SettingFileName())});
    // chopped(1) drops the path's last character, so the path must not be empty.
    PrintRow({QStringLiteral("shipped"), PrintablePath(settings->ConstDataPath().chopped(1))});
    return 0;
}

} // namespace

int RunCliCommand(const TCliArgs& args, TCliEngine& engine)
{
    const QString& c = args.Command;
    // For this run only; the extractor reads the cookies in the browser itself.
    if (args.Options.contains(QStringLiteral("cookies-from-browser")))
        TExtractorProcess::SetCookieBrowserForRun(args.Option(QStringLiteral("cookies-from-browser")));
    if (c == QLatin1String("search"))
        return SearchCommand(args, engine);
    if (c == QLatin1String("categories"))
        return CategoriesCommand(engine);
    if (c == QLatin1String("category"))
        return CategoryCommand(args, engine);
    if (c == QLatin1String("download") || c == QLatin1String("get"))
        return DownloadCommand(args, engine);
    if (c == QLatin1String("follow"))
        return FollowCommand(args, engine);
    if (c == QLatin1String("unfollow"))
        return UnfollowCommand(args);
    if (c == QLatin1String("config"))
        return ConfigCommand(args);
    if (c == QLatin1String("extractor"))
        return ExtractorCommand(args);
    return PathsCommand();
}
