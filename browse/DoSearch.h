// DoSearch: the one way every search starts (keyword box, search button,
// advanced search, in-page Search and FlipPage commands). The windows and
// a command-line front end hand it the parts it works on.
#pragma once

#include "BrowseInterfaces.h"

#include <QString>

class TCurrentInfo;
class TSearchHistory;
class TVideoSearch;

struct TSearchContext
{
    TCurrentInfo& CurrentInfo;
    TVideoSearch& Search;
    ICenterPages& View;
    IKeywordBox& KeywordBox;
    IMessageBoxes& Messages;
    const IAppStrings& Strings;
    TSearchHistory& History;
};

// False when the search was refused (no text, the hint text, no search address).
bool DoSearch(TSearchContext& context, const QString& keyword, int page);

// The fields of the advanced search form.
struct TAdvancedSearchFields
{
    QString Artist;
    QString Title;
    QString Album;
    int EditionIndex = 0; // 0: "search all editions"
    QString EditionText;
};

// The text an advanced search sends: each filled field as typed followed by
// one space. Empty when every field is empty and no edition is chosen.
QString AdvancedSearchQuery(const TAdvancedSearchFields& fields);
// Runs the advanced search, or refuses it with "MsgBox.NoEnterAdvKeywords".
bool AdvancedSearch(TSearchContext& context, const TAdvancedSearchFields& fields);
