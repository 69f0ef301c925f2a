/*
 * Writes whole lines to standard output and standard error, flushing after each one so that a
 * reader on a pipe gets it at once. OneLine blanks control characters, while PrintablePath escapes
 * them so that they can be recovered.
 */
#include "CliOutput.h"

#include <cstdio>

QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return line;
}

QString PrintablePath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        // The backslash is doubled so that a real "\n" in a name, written "\\n", differs from an
        // escaped line break.
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void PrintRow(const QStringList& fields)
{
    QStringList safe;
    safe.reserve(fields.size());
    for (const QString& field : fields)
        safe.append(OneLine(field));
    // Joined only after cleaning, so every tab left separates two fields.
    PrintLine(safe.join(QLatin1Char('\t')));
}

void PrintLine(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void PrintError(const QString& message)
{
    std::fputs((QLatin1String("tunewell-cli: ") + OneLine(message) + QLatin1Char('\n')).toUtf8().constData(),
               stderr);
    std::fflush(stderr);
}
