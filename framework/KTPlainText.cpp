/*
 * Makes outside text fit to show: OneLineText flattens and shortens it, and NotificationText does
 * so line by line before replacing markup characters.
 */
#include "KTPlainText.h"

#include <QStringList>

#include <algorithm>

QString OneLineText(const QString& text, int maxChars)
{
    QString line = text;
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    // A limit of zero or less means no limit.
    if (maxChars <= 0 || line.size() <= maxChars)
        return line;
    // The dots count towards the limit: with maxChars 10, a longer text keeps 7 characters.
    const int keep = std::max(maxChars - 3, 0);
    line.truncate(keep);
    // Drops half of a surrogate pair split by the cut.
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    return line + QLatin1String("...");
}

QString NotificationText(const QString& text, int maxChars)
{
    // Notices keep their line breaks (a summary names one song a line).
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = OneLineText(line, maxChars);
        line.replace(QLatin1Char('<'), QChar(0x2039));
        line.replace(QLatin1Char('>'), QChar(0x203A));
        line.replace(QLatin1Char('&'), QChar(0xFF06));
    }
    return lines.join(QLatin1Char('\n'));
}
