// TSearchScraper: cuts a search answer of the video site into the lines of
// the search result list ("ID0", "TITLE0", "DURATION0", "POPULARITY0",
// "PAGE0"...) with the six configured patterns.
#pragma once

#include "PcreRegex.h"

#include <QString>

class TNameValueList;

struct TSearchPatterns
{
    QString Entry;
    QString Id;
    QString Title;
    QString Duration;
    QString Popularity;
    QString Pages;

    // "Pattern.entry", "Pattern.id", "Pattern.title", "Pattern.duration",
    // "Pattern.popularity2" and "Pattern.pages" of the settings store.
    static TSearchPatterns FromSettings();
};

class TSearchScraper
{
public:
    explicit TSearchScraper(const TSearchPatterns& patterns);

    // Entries, then page links, appended to list. False when a pattern was
    // unusable or a match ran away; what was parsed before stays.
    bool ParseAnswer(const QString& answer, TNameValueList& list) const;
    // The lines of entry i; the first pattern that does not match ends it.
    void ParseVideoEntry(const QString& entry, int i, TNameValueList& list) const;

private:
    TPcreRegex m_entry;
    TPcreRegex m_id;
    TPcreRegex m_title;
    TPcreRegex m_duration;
    TPcreRegex m_popularity;
    TPcreRegex m_pages;
};

// 10 to 100 from a view count text such as "1,234,567".
int PopularityFromCount(const QString& countText);
