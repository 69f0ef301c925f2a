// Why a search, a category or the hot songs could not be shown, in words a
// person can act on: which site, what went wrong (no connection, the site's
// own answer, the extractor's error) and what to do next.
#pragma once

#include <QString>

class IAppStrings;

enum class TSearchFailureKind
{
    NoConnection,     // the site could not be reached at all
    SiteAnswer,       // the site answered, with an error
    Extractor,        // the extractor ran and gave its own error
    ExtractorMissing, // the extractor program is not there
    SiteGuarded,      // the site asks for a bot, sign-in or age check
    NoSearch,         // nothing is configured to search with
};

struct TSearchFailure
{
    TSearchFailureKind Kind = TSearchFailureKind::SiteAnswer;
    QString Site;   // the host or list the program asked ("music.youtube.com")
    QString Detail; // the fetcher's or the extractor's own reason, as given
};

// The site a search address or extractor list names: its host, "youtube.com"
// for the extractor's "ytsearchN:" lists, the list's prefix for other
// searches; the text itself when it names none.
QString SearchSiteName(const QString& addressOrList);

// A failed request of the program's own client ("could not resolve HOST",
// "Failed to connect ...", "HTTP 503 ...").
TSearchFailure FetchFailure(const QString& address, const QString& failReason);
// A failed run of the extractor on list; notFound: the program is missing.
TSearchFailure ExtractorFailure(const QString& list, const QString& reason, bool notFound);

struct TFailureText
{
    QString Headline; // "No connection to music.youtube.com"
    QString Reason;   // the detail, one line
    QString NextStep; // what to do
};
TFailureText DescribeFailure(const TSearchFailure& failure, const IAppStrings& strings);
