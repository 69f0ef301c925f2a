#include "CategoryPages.h"

#include "AshTpl.h"
#include "BrowseSettingKeys.h"
#include "ExtractorAnswer.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "PageText.h"
#include "PageWords.h"
#include "uMDDef.h"

#include <algorithm>

namespace {

// Compared with a name after its slashes were replaced but before percent-decoding, so a
// configured "More/Other" matches and a percent-encoded spelling does not.
const QString kMoreOther = QStringLiteral("More & Other");

QString CategoryName(const QString& configured)
{
    try {
        return PercentDecode(configured);
    } catch (const EDecodeError&) {
        // A name that is not valid percent-encoding is shown as written
        // rather than losing the whole page.
        return configured;
    }
}

// Emits one pass of the "categories" block. The name is escaped here, while appPath must arrive
// already escaped because the caller does that once for all rows.
void DeclareCategory(TAshTpl& tpl, const QString& appPath, const QString& name, int id)
{
    tpl.BeginBlock(QStringLiteral("categories"));
    tpl.SetVar(QStringLiteral("APP_PATH"), appPath);
    tpl.SetVar(QStringLiteral("CATEGORY_NAME"), EscapeHtml(name));
    tpl.SetVar(QStringLiteral("ID"), QString::number(id));
    tpl.EndBlock(QStringLiteral("categories"));
}

} // namespace

void BuildCategoryList(TNameValueList& list)
{
    TKTSettings* s = GetSettings();
    list.Clear();
    // The count is stored as the settings give it, not clamped, which is why ListedCategories has
    // to apply the same bounds again when it reads the list.
    list.SetValue(QStringLiteral("categories_count"), s->GetSettingString(BrowseKey::CategoriesCount));
    // A setting of 5000 reads 1000 categories, and a negative one reads none.
    const int count = std::clamp(s->GetSettingInteger(BrowseKey::CategoriesCount), 0, kMaxCategories);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        list.SetValue(n + QLatin1String("_name"), s->GetSettingString(BrowseKey::CategoryName(n)));
        list.SetValue(n + QLatin1String("_url"), s->GetSettingString(BrowseKey::CategoryURL(n)));
    }
}

QList<TListedCategory> ListedCategories(const TNameValueList& list)
{
    const int count =
        std::clamp(StrToIntDefault(list.Value(QStringLiteral("categories_count")), 0), 0, kMaxCategories);
    QList<TListedCategory> listed;
    // Holds the index of the last entry with the special name and stays 0 when no entry has it.
    int more = 0;
    for (int i = 0; i < count; ++i) {
        QString name = list.Value(QString::number(i) + QLatin1String("_name"));
        name.replace(QLatin1String("/"), QLatin1String(" & "));
        if (name == kMoreOther) {
            more = i;
            continue;
        }
        // Id is the index in the settings, not the row on the page, because the "_name" and "_url"
        // lines are found by it. With the names A, More/Other, B the rows come out as A with 0, B
        // with 2, and More & Other with 1.
        listed.append({i, CategoryName(name)});
    }
    listed.append({more, kMoreOther});
    return listed;
}

std::optional<QString> BuildCategoriesPage(const TNameValueList& list, const QString& templatePath,
                                           const QString& programDir, const IAppStrings& words)
{
    TAshTpl tpl;
    if (!LoadPageTemplate(tpl, templatePath, words))
        return std::nullopt;
    const QString appPath = EscapeHtml(programDir);
    for (const TListedCategory& category : ListedCategories(list))
        DeclareCategory(tpl, appPath, category.Name, category.Id);
    tpl.MakeHtml();
    return tpl.m_sHTML;
}

TCategoryPatterns TCategoryPatterns::FromSettings()
{
    TKTSettings* s = GetSettings();
    return {s->GetSettingString(BrowseKey::CategoryPatternEntry),
            s->GetSettingString(BrowseKey::CategoryPatternTitle),
            s->GetSettingString(BrowseKey::CategoryPatternArtist)};
}

// An entry may span several lines, so its dot matches line breaks, and ungreedy matching ends each
// entry at the first possible place instead of swallowing the ones after it. Title and artist are
// searched inside a single entry and use neither option.
TCategoryScraper::TCategoryScraper(const TCategoryPatterns& patterns)
    : m_entry(patterns.Entry, TPcreRegex::KUtf | TPcreRegex::KDotAll | TPcreRegex::KUngreedy),
      m_title(patterns.Title, TPcreRegex::KUtf), m_artist(patterns.Artist, TPcreRegex::KUtf)
{
}

bool TCategoryScraper::ParseAnswer(const QString& answer, TNameValueList& list) const
{
    // The list describes one answer only: the songs of an earlier one go.
    for (int i = list.Count() - 1; i >= 0; --i) {
        // The walk goes backwards because a deletion moves the later lines down. The prefix also
        // covers the old KEYWORD_COUNT, so only one count remains.
        if (list.Name(i).startsWith(QLatin1String("KEYWORD_"), Qt::CaseInsensitive))
            list.Delete(i);
    }
    QStringList entries;
    // An error does not discard anything: the entries that were delivered are still added below,
    // and ok only reports it to the caller.
    const bool ok = m_entry.AllGroup1(answer.toUtf8(), entries);
    int n = 0;
    for (const QString& entry : std::as_const(entries)) {
        // The number advances only for an accepted entry, which keeps the songs free of gaps. If
        // the second of three entries is refused, the others become KEYWORD_0 and KEYWORD_1 and
        // the count is 2.
        if (ParseKeywordEntry(entry, n, list))
            ++n;
    }
    list.Add(QLatin1String("KEYWORD_COUNT=") + QString::number(n));
    return ok;
}

bool TCategoryScraper::ParseKeywordEntry(const QString& entry, int n, TNameValueList& list) const
{
    const QByteArray utf8 = entry.toUtf8();
    QString title;
    if (!m_title.FirstGroup1(utf8, title))
        return false;
    title = DecodeHtmlEntities(title);
    // The song page carries a hidden template row with this text.
    if (title == QLatin1String("__title__"))
        return false;
    QString artist;
    if (!m_artist.FirstGroup1(utf8, artist))
        return false;
    artist = DecodeHtmlEntities(artist);
    // Tested after decoding, and without trimming, so an artist of one space still passes and is
    // handled below.
    if (title.isEmpty() || artist.isEmpty())
        return false;
    QString line = QLatin1String("KEYWORD_") + QString::number(n) + QLatin1Char('=') + title;
    // A single space as artist means the line carries the title alone: title "Song" gives "Song",
    // while artist "Band" gives "Song - Band".
    if (artist != QLatin1String(" "))
        line += QLatin1String(" - ") + artist;
    list.Add(line);
    return true;
}

QStringList CategorySongs(const TNameValueList& list)
{
    // The songs were appended in order after every other line, so they are
    // read in one pass rather than by name.
    const int count = std::max(0, StrToIntDefault(list.Value(QStringLiteral("KEYWORD_COUNT")), 0));
    // Keys are upper-cased to make the look-up ignore case, and the first line of a name wins. A
    // number with no line yields an empty string in the result, so positions still agree with the
    // numbers.
    QHash<QString, QString> songs;
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.Name(i).toUpper();
        if (name.startsWith(QLatin1String("KEYWORD_")) && !songs.contains(name))
            songs.insert(name, list.ValueFromIndex(i));
    }
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(songs.value(QLatin1String("KEYWORD_") + QString::number(i)));
    return result;
}

std::optional<QString> BuildKeywordListPage(const TNameValueList& list, const TKeywordListPage& page,
                                            const QString& templatePath, const IAppStrings& words)
{
    TAshTpl tpl;
    if (!LoadPageTemplate(tpl, templatePath, words))
        return std::nullopt;
    for (const QString& song : CategorySongs(list)) {
        tpl.BeginBlock(QStringLiteral("keywords"));
        tpl.SetVar(QStringLiteral("KEYWORD"), LinkParameter(song));
        tpl.SetVar(QStringLiteral("KEYWORDTITLE"), EscapeHtmlKeepReferences(song));
        tpl.EndBlock(QStringLiteral("keywords"));
    }
    const int pages = std::min(page.Pages, kMaxCategoryPages);
    if (pages >= 2) {
        for (int i = 1; i <= pages; ++i) {
            tpl.BeginBlock(QStringLiteral("pages"));
            if (i != page.CategoryPage) {
                tpl.SetVar(
                    QStringLiteral("PAGE"),
                    QStringLiteral("<a href=\"xmd:ACTION=Categories&CATEGORYID=%1&CATEGORYPAGE=%2\">%2</a>")
                        .arg(page.CategoryID)
                        .arg(i));
            } else {
                tpl.SetVar(QStringLiteral("PAGE"), QStringLiteral("<b>%1</b>").arg(page.CategoryPage));
            }
            tpl.EndBlock(QStringLiteral("pages"));
        }
    }
    tpl.SetVar(
        QStringLiteral("TITLE"),
        EscapeHtml(list.Value(QString::number(page.CategoryID) + QLatin1String("_name")) + page.TitleSuffix));
    tpl.MakeHtml();
    return tpl.m_sHTML;
}

QString CategoryExtractorList(const QString& address)
{
    if (!GetSettings()->GetSettingString(BrowseKey::CategoryPatternEntry).trimmed().isEmpty())
        return QString();
    const QString list = address.trimmed();
    return IsWebAddress(list) ? list : QString();
}

QString HotSongsExtractorList()
{
    TKTSettings* settings = GetSettings();
    if (!settings->GetSettingString(BrowseKey::HotSongsPage).trimmed().isEmpty())
        return QString();
    const QString list = settings->GetSettingString(BrowseKey::HotSongsList).trimmed();
    return IsWebAddress(list) ? list : QString();
}
