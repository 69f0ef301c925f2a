#include "ResultPage.h"

#include "AshTpl.h"
#include "ExtractorAnswer.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "NameKey.h"
#include "PageText.h"
#include "PageWords.h"
#include "PcreRegex.h"

#include <QHash>

namespace {

// The first line of every name, so that a list of many entries is read in
// one pass instead of one scan per look-up. The keys view the list's lines.
class TFirstValues
{
public:
    // The keys point into the list's own text, so the list must outlive this object and stay
    // unchanged while it is in use. BuildResultPage adds its line only after ShownEntries has
    // returned and the index is gone.
    explicit TFirstValues(const TNameValueList& list) : m_list(list)
    {
        const QStringList& lines = list.Lines();
        m_index.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const TNameKey key{QStringView(lines[i]).left(eq)};
            // QHash::insert would replace an earlier value, so this test is what lets the first
            // line of a name win.
            if (!m_index.contains(key))
                m_index.insert(key, int(i));
        }
    }
    QString Value(const QString& name) const
    {
        const auto it = m_index.constFind(TNameKey{name});
        return it == m_index.constEnd() ? QString() : m_list.ValueFromIndex(*it);
    }

private:
    const TNameValueList& m_list;
    QHash<TNameKey, int> m_index;
};

} // namespace

TShownEntries ShownEntries(const TNameValueList& list)
{
    const TFirstValues values(list);
    TShownEntries shown;
    int j = 0;
    // The first number without an ID ends the entries, so any lines after a gap are not read.
    for (;; ++j) {
        const QString n = QString::number(j);
        const QString id = values.Value(QLatin1String("ID") + n);
        if (id.isEmpty())
            break;
        const QString title = values.Value(QLatin1String("TITLE") + n);
        const QString duration = values.Value(QLatin1String("DURATION") + n);
        // An incomplete entry is left out but keeps its number. If entry 1 of three has no title,
        // the shown ones have Index 0 and 2, and VCount is 3.
        if (title.isEmpty() || duration.isEmpty())
            continue;
        QString popularity = values.Value(QLatin1String("POPULARITY") + n);
        // Without its dot "4.0" becomes "40".
        popularity.remove(QLatin1Char('.'));
        shown.Entries.append({j, id, title, duration, popularity});
    }
    shown.VCount = j;
    for (int k = 0;; ++k) {
        const QString page = values.Value(QLatin1String("PAGE") + QString::number(k));
        if (page.isEmpty())
            break;
        shown.Pages.append(page);
    }
    return shown;
}

std::optional<QString> BuildResultPage(TNameValueList& list, int currentPage, const QString& templatePath,
                                       const QString& programDir, const IAppStrings& words)
{
    TAshTpl tpl;
    if (!LoadPageTemplate(tpl, templatePath, words))
        return std::nullopt;
    const TShownEntries shown = ShownEntries(list);
    const QString appPath = EscapeHtml(programDir);
    tpl.SetVar(QStringLiteral("SC_KEY"), EscapeHtml(list.Value(QStringLiteral("SearchKey"))));
    tpl.SetVar(QStringLiteral("APP_PATH"), appPath);
    // One list's address can be followed; a search's words or many addresses cannot.
    if (IsWebAddress(list.Value(QStringLiteral("SearchKey")))) {
        tpl.BeginBlock(QStringLiteral("follow"));
        tpl.EndBlock(QStringLiteral("follow"));
    }

    int declared = 0;
    for (const TShownEntry& entry : shown.Entries) {
        tpl.BeginBlock(QStringLiteral("youtube"));
        tpl.SetVar(QStringLiteral("YT_TITLE"), EscapeHtmlKeepReferences(entry.Title));
        tpl.SetVar(QStringLiteral("YT_TITLE_URL"), EscapeHtml(EncodeTitleForLink(entry.Title)));
        tpl.SetVar(QStringLiteral("RUN_TIME"), HtmlFragmentText(entry.Duration));
        tpl.SetVar(QStringLiteral("YT_LONG"), GetRuntimeLong(entry.Duration));
        tpl.SetVar(QStringLiteral("YT_ID"), LinkParameter(entry.Id));
        tpl.SetVar(QStringLiteral("APP_PATH"), appPath);
        tpl.SetVar(QStringLiteral("POPULARITY"), EscapeHtml(entry.Popularity));
        tpl.SetVar(QStringLiteral("ID"), QString::number(entry.Index));
        tpl.SetVar(QStringLiteral("DOWNLOADTAB_CLASS"), declared % 2 == 0
                                                            ? QStringLiteral("downloadtab_white")
                                                            : QStringLiteral("downloadtab_gray"));
        tpl.EndBlock(QStringLiteral("youtube"));
        ++declared;
    }

    for (const QString& page : shown.Pages) {
        tpl.BeginBlock(QStringLiteral("pages"));
        if (StrToIntDefault(page, -1) != currentPage) {
            tpl.SetVar(QStringLiteral("PAGE"), LinkParameter(page));
            tpl.SetVar(QStringLiteral("PAGE_ID"), LinkParameter(page));
        } else {
            tpl.SetVar(QStringLiteral("CURRENTPAGE"), QString::number(currentPage));
        }
        tpl.EndBlock(QStringLiteral("pages"));
    }
    list.Add(QLatin1String("VCOUNT=") + QString::number(shown.VCount));
    tpl.MakeHtml();
    return tpl.m_sHTML;
}

// Removes tags, percent-encodes the rest, then encodes each percent sign again so that the title
// is still encoded after one decoding: "%C3" becomes "%25C3", which decodes back to "%C3".
QString EncodeTitleForLink(const QString& title)
{
    // Compiled once per thread: a result page encodes every one of its titles.
    thread_local const TPcreRegex tag(QStringLiteral("<(\\S*?)[^>]*>"), TPcreRegex::KUtf);
    const QByteArray utf8 = title.toUtf8();
    QByteArray plain;
    qsizetype copied = 0;
    // Each match copies the text between the previous tag and this one; the append after the loop
    // adds what follows the last tag, or the whole title when there is none.
    const bool ok = tag.ForEachMatch(utf8, [&](TPcreRegex::TSpan whole, const TPcreRegex::TSpan*, int) {
        plain.append(utf8.constData() + copied, whole.Start - copied);
        copied = whole.End;
    });
    plain.append(utf8.constData() + copied, utf8.size() - copied);
    // After a matching error the partly stripped text is dropped and the full title is used, tags
    // included.
    if (!ok)
        plain = utf8;
    QString encoded = QString::fromLatin1(PercentEncode(plain));
    encoded.replace(QLatin1String("%"), QLatin1String("%25"));
    return encoded;
}

// Turns a "m:ss" duration into seconds as text. Any markup around it is cut by keeping what lies
// between the first closing bracket and the next opening one, so 3:05 inside an element gives
// "185".
QString GetRuntimeLong(const QString& aRuntime)
{
    if (aRuntime.isEmpty())
        return QString();
    QString text = aRuntime;
    const qsizetype gt = text.indexOf(QLatin1Char('>'));
    if (gt >= 0)
        text = text.mid(gt + 1);
    const qsizetype lt = text.indexOf(QLatin1Char('<'));
    if (lt >= 0)
        text = text.left(lt);
    const QStringList parts = text.split(QLatin1Char(':'));
    // A part that is absent or not a number counts as 0. The 64-bit result keeps the
    // multiplication by 60 from overflowing for large minute values.
    auto number = [&](int i) -> qint64 {
        bool ok = false;
        const int v = parts.value(i).toInt(&ok, 10);
        return ok ? v : 0;
    };
    return QString::number(number(0) * 60 + number(1));
}
