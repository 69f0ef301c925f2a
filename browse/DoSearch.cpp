#include "DoSearch.h"

#include "ExtractorPages.h"

#include "SearchHistory.h"
#include "VideoSearch.h"
#include "uMDDef.h"

bool DoSearch(TSearchContext& context, const QString& keyword, int page)
{
    if (keyword.isEmpty() || keyword == context.Strings.GetAppString(QStringLiteral("Text.BlankKeyWord"))) {
        context.Messages.ShowMessage(QStringLiteral("MsgBox.NoEnterKeyword"));
        return false;
    }
    // GetMDInfo tells the user itself when the search address is missing;
    // the extractor needs none.
    const bool viaExtractor = !LinksOfKeyword(keyword).isEmpty() || context.Search.ViaExtractor();
    if (!viaExtractor && !context.CurrentInfo.GetMDInfo())
        return false;
    // A category's or Hot Songs' list address is the program's own, not a search the
    // person made: it stays out of the keyword box and the history.
    const bool ownList = context.Search.IsNamedList(keyword);
    if (!ownList)
        context.KeywordBox.SetKeyword(keyword);
    QString sent = keyword;
    const QString prefix = context.Strings.GetAppString(QStringLiteral("Text.AdvanceSearch"));
    if (!prefix.isEmpty())
        sent.remove(prefix);
    context.CurrentInfo.Keyword = sent;
    context.CurrentInfo.PID = -1;
    context.CurrentInfo.Page = page;
    if (!ownList) {
        context.History.SaveKeyword(keyword);
        context.KeywordBox.LoadKeywords();
    }
    context.Search.ShowSearch(context.CurrentInfo.Keyword, context.CurrentInfo.Page);
    context.View.SetActivePage(TCenterPage::Result);
    return true;
}

QString AdvancedSearchQuery(const TAdvancedSearchFields& fields)
{
    QString query;
    // Artist "A", empty title and album "B" give "A B " with the trailing space.
    for (const QString* field : {&fields.Artist, &fields.Title, &fields.Album}) {
        if (!field->isEmpty())
            query += *field + QLatin1Char(' ');
    }
    if (fields.EditionIndex > 0)
        query += fields.EditionText + QLatin1Char(' ');
    return query;
}

bool AdvancedSearch(TSearchContext& context, const TAdvancedSearchFields& fields)
{
    const QString query = AdvancedSearchQuery(fields);
    if (query.isEmpty()) {
        context.Messages.ShowMessage(QStringLiteral("MsgBox.NoEnterAdvKeywords"));
        return false;
    }
    return DoSearch(context, context.Strings.GetAppString(QStringLiteral("Text.AdvanceSearch")) + query, 1);
}
