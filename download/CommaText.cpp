#include "CommaText.h"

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
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        const QString& line = lines.at(i);
        if (!NeedsQuotes(line)) {
            text += line;
            continue;
        }
        QString quoted = line;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        text += QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return text;
}

QStringList FromCommaText(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsBlank(text.at(i)))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i).unicode() > ' ' && text.at(i) != QLatin1Char(','))
                ++i;
            if (i == start) {
                ++i; // a stray NUL: skipped, so that damaged text cannot stall the reader
                continue;
            }
            item = text.mid(start, i - start);
        }
        lines.append(item);
        while (i < n && IsBlank(text.at(i)))
            ++i;
        if (i < n && text.at(i) == QLatin1Char(',')) {
            if (i + 1 == n)
                lines.append(QString());
            ++i;
            while (i < n && IsBlank(text.at(i)))
                ++i;
        }
    }
    return lines;
}
