// The short page shown when a search, a category or the hot songs could not
// be shown: what went wrong, why, what to do, and a command link that asks again.
#pragma once

#include "BrowseInterfaces.h"
#include "SearchFailure.h"

#include <QString>

// retryLink is a ready command address ("xmd:..."); it and the texts are
// escaped here. The page's own words come from words.
QString BuildErrorPage(const QString& programDir, const QString& retryLink, const TFailureText& text,
                       const IAppStrings& words);
