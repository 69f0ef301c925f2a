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
        // Each inner quotation mark doubled, the runs between them added whole.
        const QStringView view(line);
        text += QLatin1Char('"');
        qsizetype from = 0;
        for (qsizetype quote; (quote = view.indexOf(QLatin1Char('"'), from)) >= 0; from = quote + 1) {
            text += view.sliced(from, quote + 1 - from);
            text += QLatin1Char('"');
        }
        text += view.sliced(from);
        text += QLatin1Char('"');
    }
}

namespace {

char16_t Code(QChar c)
{
    return c.unicode();
}

char16_t Code(char c)
{
    return uchar(c);
}

// The reader over UTF-16 or UTF-8 alike: every mark it looks for is ASCII,
// which in UTF-8 never stands inside another character.
template <typename TView> QStringList ParseCommaText(TView all)
{
    const qsizetype n = all.size();
    const auto at = [&all](qsizetype i) { return Code(all[i]); };
    const auto blank = [](char16_t c) { return c >= 1 && c <= u' '; };
    const auto find = [&](char16_t mark, qsizetype from) {
        while (from < n && at(from) != mark)
            ++from;
        return from;
    };
    QStringList lines;
    // Room for every line at once (a comma inside quotes only adds room).
    qsizetype commas = 0;
    for (qsizetype i = 0; i < n; ++i)
        commas += at(i) == u',';
    lines.reserve(commas + 1);
    qsizetype i = 0;
    while (i < n && blank(at(i)))
        ++i;
    while (i < n) {
        if (at(i) == u'"') {
            // Taken in runs up to each doubled quotation mark, so that the line is
            // made once at its size rather than grown a character at a time.
            ++i;
            QString item;
            for (;;) {
                const qsizetype quote = find(u'"', i);
                const bool doubled = quote + 1 < n && at(quote + 1) == u'"';
                if (item.isNull() && !doubled) {
                    item = all.sliced(i, quote - i).toString();
                } else {
                    item.append(all.sliced(i, quote - i).toString());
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
            while (i < n && at(i) > u' ' && at(i) != u',')
                ++i;
            if (i == start) {
                ++i; // a stray NUL: skipped, so that damaged text cannot stall the reader
                continue;
            }
            lines.append(all.sliced(start, i - start).toString());
        }
        while (i < n && blank(at(i)))
            ++i;
        if (i < n && at(i) == u',') {
            if (i + 1 == n)
                lines.append(QString());
            ++i;
            while (i < n && blank(at(i)))
                ++i;
        }
    }
    return lines;
}

} // namespace

QStringList FromCommaText(const QString& text)
{
    return FromCommaText(QStringView(text));
}

QStringList FromCommaText(QStringView text)
{
    return ParseCommaText(text);
}

QStringList FromCommaText(QUtf8StringView text)
{
    return ParseCommaText(text);
}
