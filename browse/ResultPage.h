// The search result page, built from the search result list with the result
// template, and the two conversions its command links need.
#pragma once

#include <QString>

#include <optional>

class TNameValueList;

// Declares the entries and page links of list to the template at
// templatePath and expands it; appends "VCOUNT" to list. nullopt when the
// template cannot be read. currentPage is the page being shown.
std::optional<QString> BuildResultPage(TNameValueList& list, int currentPage, const QString& templatePath,
                                       const QString& programDir);

// The TITLE parameter of Play and Download links: tags removed, percent-
// encoded as UTF-8, and every "%" encoded once more.
QString EncodeTitleForLink(const QString& title);

// "4:05", also inside an element, as seconds ("245"); empty for empty input.
QString GetRuntimeLong(const QString& aRuntime);
