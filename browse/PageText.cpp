/*
 * Escapes text for HTML and for command links. Both escaping functions run the same character loop
 * and differ only in whether an existing character reference is copied or has its ampersand
 * escaped; HtmlFragmentText and LinkParameter prepare their input first and then hand it to one of
 * them.
 */
#include "PageText.h"

#include "KTUtils.h"

#include <QRegularExpression>

namespace {

// Length of the character reference that starts at text[i] ("&"), 0 when
// the text there is not one.
qsizetype ReferenceLength(const QString& text, qsizetype i)
{
    // Anchored at the offset, so a reference further along in the text does not count for this
    // ampersand.
    static const QRegularExpression reference(
        QStringLiteral("\\G&(?:[A-Za-z][A-Za-z0-9]{0,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});"));
    const QRegularExpressionMatch m = reference.match(text, i, QRegularExpression::NormalMatch,
                                                      QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? m.capturedLength() : 0;
}

QString Escape(const QString& text, bool keepReferences)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': {
            const qsizetype n = keepReferences ? ReferenceLength(text, i) : 0;
            if (n > 0) {
                out += QStringView(text).mid(i, n);
                // The loop's own increment supplies the last step: a five-character reference
                // advances i by 4 here.
                i += n - 1;
            } else {
                out += QLatin1String("&amp;");
            }
            break;
        }
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString EscapeHtml(const QString& text)
{
    return Escape(text, false);
}

QString EscapeHtmlKeepReferences(const QString& text)
{
    return Escape(text, true);
}

QString HtmlFragmentText(const QString& html)
{
    // The closing bracket is optional, so a tag cut off at the end of the fragment is removed as
    // well.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
    QString text = html;
    text.remove(tag);
    return EscapeHtmlKeepReferences(text);
}

QString LinkParameter(const QString& value)
{
    return EscapeHtml(PercentEncode(value));
}
