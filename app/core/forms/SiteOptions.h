// The "Site" page of the options without its widgets: which site the program
// searches (the real site through the extractor, or the configured site whose
// pages are cut with patterns), the kind of search, and the browser whose
// cookies the extractor may use. Also the values "config set" accepts for
// the settings it checks.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class TSiteChoice
{
    Extractor,  // "SearchProvider" extractor
    Configured, // "SearchProvider" site: the addresses and patterns of the constants
};

enum class TSearchKind
{
    Songs,  // "Site.SearchKind" songs: the site's music search
    Videos, // videos: the plain search
};

struct TSiteOptions
{
    TSiteChoice Site = TSiteChoice::Extractor;
    TSearchKind Kind = TSearchKind::Songs;
    QString CookiesFromBrowser; // "NAME" or "NAME:PROFILE"; empty: none

    friend bool operator==(const TSiteOptions&, const TSiteOptions&) = default;
};

TSiteOptions LoadSiteOptions();
// Stores the choices; a choice equal to what the program's constants give is
// stored as nothing, so that it follows them.
void SaveSiteOptions(const TSiteOptions& options);

// The configured site as a person recognises it (its host and port), empty
// when the constants configure none ("SearchKeyURL").
QString ConfiguredSiteName();

// The browsers the extractor can take cookies from, in the order offered.
QStringList KnownBrowsers();
// Those of them with a profile folder under home (Firefox's ~/.mozilla/firefox,
// the others' folders in configHome, ~/.config when empty).
QStringList BrowsersWithProfiles(const QString& home, const QString& configHome = QString());

// Why value cannot be stored under key, naming the values allowed; nothing
// when it can (an empty value, which removes the user's own, always can).
// Keys that are not checked take any value.
std::optional<QString> SettingValueProblem(const QString& key, const QString& value);
