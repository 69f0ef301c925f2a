// The pages of category browsing: the list of categories, and the songs of
// one category cut out of the site's song page. Pure functions over the
// category list (name=value lines "categories_count", "<i>_name", "<i>_url",
// "KEYWORD_<n>", "KEYWORD_COUNT").
#pragma once

#include "BrowseInterfaces.h"
#include "PcreRegex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TNameValueList;

// Settings can arrive from the update service; these bound the loops they drive.
constexpr int kMaxCategories = 1000;
constexpr int kMaxCategoryPages = 1000;

// Replaces list with the categories of the settings.
void BuildCategoryList(TNameValueList& list);

struct TListedCategory
{
    int Id = 0;
    QString Name; // decoded, "/" shown as " & "
};

// The categories as the categories page lists them; "More & Other" always last.
QList<TListedCategory> ListedCategories(const TNameValueList& list);

// The list the extractor reads for a category's address: the address itself
// while the profile gives no category pattern ("c_pattern_entry") to cut a
// page of the site with, and it is an http(s) address; else empty (the
// site's page is fetched and cut).
QString CategoryExtractorList(const QString& address);
// The hot songs as a list the extractor reads ("HotSongs.List") while no hot
// songs page of the site ("URL.HomeURL") is configured; else empty.
QString HotSongsExtractorList();

// The categories page, its words from words; "More & Other" always comes
// last. nullopt when the template cannot be read.
std::optional<QString> BuildCategoriesPage(const TNameValueList& list, const QString& templatePath,
                                           const QString& programDir, const IAppStrings& words);

struct TCategoryPatterns
{
    QString Entry;
    QString Title;
    QString Artist;

    // "c_pattern_entry", "c_pattern_title", "c_pattern_artist".
    static TCategoryPatterns FromSettings();
};

class TCategoryScraper
{
public:
    explicit TCategoryScraper(const TCategoryPatterns& patterns);

    // Replaces the songs of list with those of answer and sets
    // "KEYWORD_COUNT". False when matching stopped on an error.
    bool ParseAnswer(const QString& answer, TNameValueList& list) const;
    // Adds "KEYWORD_<n>" for one entry; false when the entry holds no song.
    bool ParseKeywordEntry(const QString& entry, int n, TNameValueList& list) const;

private:
    TPcreRegex m_entry;
    TPcreRegex m_title;
    TPcreRegex m_artist;
};

// The songs of the last category answer ("KEYWORD_COUNT" of them), in order.
QStringList CategorySongs(const TNameValueList& list);

struct TKeywordListPage
{
    int CategoryID = -1;
    int CategoryPage = 1;
    int Pages = 0;       // "c_pages"
    QString TitleSuffix; // "c_pagetitle"
};

// The songs of one category with page links, the page's words from words.
// nullopt when the template cannot be read.
std::optional<QString> BuildKeywordListPage(const TNameValueList& list, const TKeywordListPage& page,
                                            const QString& templatePath, const IAppStrings& words);
