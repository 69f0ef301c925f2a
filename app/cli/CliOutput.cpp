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

void PrintRow(const QStringList& fields)
{
    QStringList safe;
    safe.reserve(fields.size());
    for (const QString& field : fields)
        safe.append(OneLine(field));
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
