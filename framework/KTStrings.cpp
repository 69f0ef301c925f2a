/*
 * Stores each pair as its raw line and splits it at the first "=" on every read, so there is no
 * second copy to keep in step. Value and SetValue both find their line through IndexOfName, a scan
 * from the top.
 */
#include "KTStrings.h"

#include <QRegularExpression>

QString TNameValueList::Name(int index) const
{
    const QString& line = m_lines.at(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString TNameValueList::ValueFromIndex(int index) const
{
    const QString& line = m_lines.at(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int TNameValueList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" never match, not even an empty name.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TNameValueList::Value(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TNameValueList::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        // Only the first match goes; a later line with the same name is then the one found.
        if (i >= 0)
            m_lines.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    // Replacing in place keeps the line's position.
    if (i >= 0)
        m_lines[i] = line;
    else
        m_lines.append(line);
}

QString TNameValueList::Text() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QLatin1String("\r\n");
    return text;
}

void TNameValueList::SetText(const QString& text)
{
    // CR LF comes first in the pattern, so that it counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_lines = text.split(lineBreak);
    // A trailing line break ends the last line; it does not start an empty one.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}
