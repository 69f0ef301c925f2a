/*
 * Cuts a search answer into numbered name=value lines by running configured regular expressions
 * over its UTF-8 bytes. The entry pattern first splits the page into blocks, then the field
 * patterns run on each block alone, so a field cannot be taken from a neighbouring entry. Page
 * links come from a second pass over the whole answer. Lines are added to the caller's list, which
 * keeps what it already held.
 */
#include "SearchScraper.h"

#include "BrowseSettingKeys.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "uMDDef.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

// For patterns that span a stretch of the page: the dot also matches line breaks, and quantifiers
// take the shortest match, so one entry does not swallow the next.
constexpr int kPageOptions = TPcreRegex::KUtf | TPcreRegex::KDotAll | TPcreRegex::KUngreedy;

} // namespace

TSearchPatterns TSearchPatterns::FromSettings()
{
    TKTSettings* s = GetSettings();
    return {
        s->GetSettingString(BrowseKey::PatternEntry),      s->GetSettingString(BrowseKey::PatternId),
        s->GetSettingString(BrowseKey::PatternTitle),      s->GetSettingString(BrowseKey::PatternDuration),
        s->GetSettingString(BrowseKey::PatternPopularity), s->GetSettingString(BrowseKey::PatternPages)};
}

TSearchScraper::TSearchScraper(const TSearchPatterns& patterns)
    : m_entry(patterns.Entry, kPageOptions), m_id(patterns.Id, TPcreRegex::KUtf),
      m_title(patterns.Title, TPcreRegex::KUtf), m_duration(patterns.Duration, TPcreRegex::KUtf),
      m_popularity(patterns.Popularity, TPcreRegex::KUtf), m_pages(patterns.Pages, kPageOptions)
{
}

bool TSearchScraper::ParseAnswer(const QString& answer, TNameValueList& list) const
{
    const QByteArray utf8 = answer.toUtf8();
    QStringList entries;
    const bool entriesOk = m_entry.AllGroup1(utf8, entries);
    for (int i = 0; i < entries.size(); ++i)
        ParseVideoEntry(entries.at(i), i, list);
    QStringList pages;
    const bool pagesOk = m_pages.AllGroup1(utf8, pages);
    for (int k = 0; k < pages.size(); ++k)
        list.Add(QStringLiteral("PAGE%1=").arg(k) + pages.at(k));
    return entriesOk && pagesOk;
}

void TSearchScraper::ParseVideoEntry(const QString& entry, int i, TNameValueList& list) const
{
    const QByteArray utf8 = entry.toUtf8();
    const QString n = QString::number(i);
    QString value;
    // Without an identifier the block adds no line, yet its number i stays used, leaving a gap in
    // the numbering.
    if (!m_id.FirstGroup1(utf8, value))
        return;
    list.Add(QLatin1String("ID") + n + QLatin1Char('=') + value);
    if (!m_title.FirstGroup1(utf8, value))
        return;
    list.Add(QLatin1String("TITLE") + n + QLatin1Char('=') + DecodeHtmlEntities(value));
    if (!m_duration.FirstGroup1(utf8, value))
        return;
    list.Add(QLatin1String("DURATION") + n + QLatin1Char('=') + value);
    QString popularity;
    if (m_popularity.FirstGroup1(utf8, value)) {
        popularity = QString::number(PopularityFromCount(value));
    } else {
        // The page drops the point, so an entry without a count shows 40 to 48.
        popularity = QLatin1String("4.") + QString::number(QRandomGenerator::global()->bounded(9));
    }
    list.Add(QLatin1String("POPULARITY") + n + QLatin1Char('=') + popularity);
}

// Logarithmic scale: three points for each doubling of the count. "1,234,567" becomes 1234567,
// whose log2 is about 20.2, giving 60. Counts up to 10 would fall below the range and are raised
// to 10; zero or text that is not a number gives 10 as well.
int PopularityFromCount(const QString& countText)
{
    QString digits = countText;
    digits.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool ok = false;
    const int count = digits.toInt(&ok, 10);
    if (!ok || count <= 0)
        return 10;
    const int popularity = int(std::floor(3.0 * std::log2(double(count))));
    return std::clamp(popularity, 10, 100);
}
