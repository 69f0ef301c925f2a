// A list of text lines read as name=value pairs, with the semantics every
// list of that kind in the program shares: names compare without regard to
// letter case, the first matching line wins, a missing name reads as empty
// text and setting a name to an empty value removes its line.
#pragma once

#include <QString>
#include <QStringList>

class TNameValueList
{
public:
    TNameValueList() = default;
    explicit TNameValueList(QStringList lines) : m_lines(std::move(lines)) {}

    int Count() const { return int(m_lines.size()); }
    bool IsEmpty() const { return m_lines.isEmpty(); }
    const QStringList& Lines() const { return m_lines; }
    QString Line(int index) const { return m_lines.value(index); }

    void Add(const QString& line) { m_lines.append(line); }
    void Insert(int index, const QString& line) { m_lines.insert(index, line); }
    void Delete(int index) { m_lines.removeAt(index); }
    void Clear() { m_lines.clear(); }

    // Name of line index: the text before its first "=", empty when it has none.
    QString Name(int index) const;
    QString ValueFromIndex(int index) const;
    int IndexOfName(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOfName(name) >= 0; }
    QString Value(const QString& name) const;
    void SetValue(const QString& name, const QString& value);

    // Lines joined by CR LF, and the reverse (any line break style).
    QString Text() const;
    void SetText(const QString& text);

    friend bool operator==(const TNameValueList&, const TNameValueList&) = default;

private:
    QStringList m_lines;
};
