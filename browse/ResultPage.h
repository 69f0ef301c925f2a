// The search result page, built from the search result list with the result
// template, and the two conversions its command links need.
#pragma once

#include "BrowseInterfaces.h"

#include <QList>
#include <QString>

#include <optional>

class TNameValueList;

// One entry of the search result list as the result page shows it.
struct TShownEntry
{
    int Index = 0; // its number in the list ("ID" + Index)
    QString Id;
    QString Title;
    QString Duration;   // as found in the page
    QString Popularity; // with its "." removed
};

struct TShownEntries
{
    QList<TShownEntry> Entries;
    int VCount = 0;    // one past the last entry that has an identifier
    QStringList Pages; // "PAGE0", "PAGE1"... up to the first empty one
};

// Entries up to the first one without an identifier, leaving out those
// without title or duration, and the page links.
TShownEntries ShownEntries(const TNameValueList& list);

// Declares the entries and page links of list to the template at
// templatePath, whose words come from words, and expands it; appends
// "VCOUNT" to list. nullopt when the template cannot be read. currentPage is
// the page being shown.
std::optional<QString> BuildResultPage(TNameValueList& list, int currentPage, const QString& templatePath,
                                       const QString& programDir, const IAppStrings& words);

// The TITLE parameter of Play and Download links: tags removed, percent-
// encoded as UTF-8, and every "%" encoded once more.
QString EncodeTitleForLink(const QString& title);

// "4:05", also inside an element, as seconds ("245"); empty for empty input.
QString GetRuntimeLong(const QString& aRuntime);
