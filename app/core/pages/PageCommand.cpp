#include "PageCommand.h"

#include "KTStrings.h"
#include "KTUtils.h"

namespace {

// Names of the parameters compare without letter case; TNameValueList does so.
QString Param(const TNameValueList& params, const char* name)
{
    return params.Value(QString::fromLatin1(name));
}

// A link's TITLE went through percent-encoding twice; a second step that does
// not decode keeps what the first gave.
QString DecodeLinkTitle(const QString& once)
{
    QString twice = once;
    try {
        twice = PercentDecode(once);
    } catch (const EDecodeError&) {
    }
    // Entities come last: "A%26amp%3BB" first becomes "A&amp;B" and then "A&B". In the other order
    // the entity would still be hidden by the percent signs.
    return DecodeHtmlEntities(twice);
}

} // namespace

TPageCommand ParsePageCommand(const QString& address, TCurrentInfo& currentInfo)
{
    TPageCommand command;
    if (!StartsWithText(address, QStringLiteral("xmd:")))
        return command;

    TNameValueList params;
    ParseQueryString(address, params, true);
    const QString action = Param(params, "ACTION");
    TUrlInfo& info = command.Info;
    command.Kind = TPageCommandKind::Dispatch;
    if (action.compare(QLatin1String("Play"), Qt::CaseInsensitive) == 0) {
        info.Action = UA_PLAY;
        currentInfo.PID = StrToIntDefault(Param(params, "PID"), 0);
    } else if (action.compare(QLatin1String("Download"), Qt::CaseInsensitive) == 0) {
        info.Action = UA_DOWNLOAD;
    } else if (action.compare(QLatin1String("FlipPage"), Qt::CaseInsensitive) == 0) {
        info.Action = UA_FLIPPAGE;
    } else if (action.compare(QLatin1String("Search"), Qt::CaseInsensitive) == 0) {
        info.Action = UA_SEARCH;
        currentInfo.Keyword = Param(params, "KEYWORD");
    } else if (action.compare(QLatin1String("Categories"), Qt::CaseInsensitive) == 0) {
        command.Kind = TPageCommandKind::OpenCategory;
        command.CategoryId = Param(params, "CATEGORYID");
        command.CategoryPage = Param(params, "CATEGORYPAGE");
        return command;
    } else if (action.compare(QLatin1String("DownloadAll"), Qt::CaseInsensitive) == 0) {
        command.Kind = TPageCommandKind::DownloadAll;
        return command;
    } else if (action.compare(QLatin1String("FollowList"), Qt::CaseInsensitive) == 0) {
        command.Kind = TPageCommandKind::FollowList;
        return command;
    } else if (action.compare(QLatin1String("Category"), Qt::CaseInsensitive) == 0) {
        command.Kind = TPageCommandKind::ShowCategory;
        return command;
    } else {
        info.Action = UA_NONE;
    }

    info.Id = Param(params, "ID");
    info.Long = StrToIntDefault(Param(params, "LONG"), 0);
    info.Title = DecodeLinkTitle(Param(params, "TITLE"));
    info.Page = StrToIntDefault(Param(params, "PAGE"), 0);
    info.PId = StrToIntDefault(Param(params, "PID"), 0);
    info.SC_Key = currentInfo.Keyword;
    return command;
}
