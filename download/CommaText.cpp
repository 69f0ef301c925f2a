#include "CommaText.h"

#include <algorithm>

namespace {

bool NeedsQuotes(const QString& line)
{
    if (line.isEmpty())
        return true;
    for (const QChar c : line) {
        if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    }
    return false;
}

bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

} // namespace

QString ToCommaText(const QStringList& lines)
{
    QString text;
    AppendCommaText(text, lines);
    return text;
}

void AppendCommaText(QString& text, const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        const QString& line = lines.at(i);
        if (!NeedsQuotes(line)) {
            text += line;
            continue;
        }
        text += QLatin1Char('"');
        for (const QChar c : line) {
            if (c == QLatin1Char('"'))
                text += QLatin1Char('"');
            text += c;
        }
        text += QLatin1Char('"');
    }
}

QStringList FromCommaText(const QString& text)
{
    return FromCommaText(QStringView(text));
}

QStringList FromCommaText(QStringView all)
{
    QStringList lines;
    // Room for every line at once (a comma inside quotes only adds room).
    lines.reserve(all.count(QLatin1Char(',')) + 1);
    const qsizetype n = all.size();
    qsizetype i = 0;
    while (i < n && IsBlank(all.at(i)))
        ++i;
    while (i < n) {
        if (all.at(i) == QLatin1Char('"')) {
            // Taken in runs up to each doubled quotation mark, so that the line is
            // made once at its size rather than grown a character at a time.
            ++i;
            QString item;
            for (;;) {
                qsizetype quote = all.indexOf(QLatin1Char('"'), i);
                if (quote < 0)
                    quote = n;
                const bool doubled = quote + 1 < n && all.at(quote + 1) == QLatin1Char('"');
                if (item.isNull() && !doubled) {
                    item = all.sliced(i, quote - i).toString();
                } else {
                    item.append(all.sliced(i, quote - i));
                    if (doubled)
                        item.append(QLatin1Char('"'));
                }
                i = std::min(n, quote + (doubled ? 2 : 1));
                if (!doubled)
                    break;
            }
            lines.append(item);
        } else {
            const qsizetype start = i;
            while (i < n && all.at(i).unicode() > ' ' && all.at(i) != QLatin1Char(','))
                ++i;
            if (i == start) {
                ++i; // a stray NUL: skipped, so that damaged text cannot stall the reader
                continue;
            }
            lines.append(all.sliced(start, i - start).toString());
        }
        while (i < n && IsBlank(all.at(i)))
            ++i;
        if (i < n && all.at(i) == QLatin1Char(',')) {
            if (i + 1 == n)
                lines.append(QString());
            ++i;
            while (i < n && IsBlank(all.at(i)))
                ++i;
        }
    }
    return lines;
}
