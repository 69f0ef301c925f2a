/*
 * Parses, queries, edits and writes INI text held as a vector of sections, each with its own
 * vector of entries in file order. Loading decodes the bytes and appends what it finds; lookups
 * then scan linearly and take the first match without regard to case. The pointers that
 * FindSection and FindEntry return point into those vectors, so they hold only until the next
 * insertion or removal. Edits stay in memory until SaveToFile serialises the whole document.
 */
#include "KTIniDocument.h"

#include "KTTempNames.h"
#include "KTUtils.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

// A value or key is one line of the file: a line break in it would let the
// value add keys or sections of its own.
QString OneLine(QString text)
{
    // Each character is replaced by itself, so a CR LF pair turns into two blanks.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// The marks are EF BB BF for UTF-8, FF FE for little-endian and FE FF for big-endian UTF-16. The
// mark is cut off before decoding, so it never becomes part of the first line.
QString TKTIniDocument::DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    return QString::fromUtf8(bytes);
}

bool TKTIniDocument::LoadFromFile(const QString& fileName)
{
    // Cleared before the file is opened, so that a failed load leaves an empty document and not
    // the previous contents.
    m_sections.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LoadFromBytes(file.readAll());
    return true;
}

void TKTIniDocument::LoadFromBytes(const QByteArray& bytes)
{
    m_sections.clear();
    const QString text = DecodeText(bytes);
    // Points into m_sections, which may move its elements when it grows; that is why it is taken
    // anew right after each push_back below.
    Section* current = nullptr;
    qsizetype pos = 0;
    // With "<=" a text that ends in a line break gets one more pass over an empty line, which is
    // skipped. "a=1" has size 3: the pass sets pos to 4 and the loop ends.
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end + 1;
        // CR LF counts as one line end; a lone CR or a lone LF also ends a line.
        if (end < text.size() && text.at(end) == QLatin1Char('\r') && pos < text.size() &&
            text.at(pos) == QLatin1Char('\n'))
            ++pos;

        const QStringView trimmed = line.trimmed();
        // Only a semicolon at the start of a line makes a comment. One that follows a value stays
        // part of that value.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        // Blanks inside the brackets are dropped, so "[ Main ]" names "Main". A header seen
        // before, in whatever letter case, resumes the first section, and its entries are added to
        // that one.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            current = FindSection(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c". The untrimmed line
        // is used here so that blanks around the value survive.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue; // lines outside a section and lines without "=" carry nothing
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        QStringView value = line.mid(eq + 1);
        // Only leading blanks and tabs go; trailing ones stay in the value even for hand-edited
        // files.
        if (m_handEdited) {
            while (!value.isEmpty() &&
                   (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
                value = value.mid(1);
        }
        // Duplicate keys are all stored. Single-value reads see the first, while ReadSection,
        // ReadSectionValues and ToBytes give every one.
        current->entries.push_back({key, value.toString()});
    }
}

// Comments, blank lines and lines without "=" were dropped at load, so they do not come back here.
// One blank line separates sections: A with x=1 and B with y=2 become "[A]", "x=1", a blank line,
// "[B]", "y=2".
QByteArray TKTIniDocument::ToBytes() const
{
    QString text;
    for (const Section& section : m_sections) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + section.name + QLatin1String("]\n");
        for (const Entry& e : section.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool TKTIniDocument::SaveToFile(const QString& fileName)
{
    // Cleared first, so that the text of an earlier failure does not outlast a later success.
    m_error.clear();
    // Through a temporary of the program's own naming, so that one left by a
    // killed run is recognised and removed at the next start.
    return TempNames::SaveFileAtomically(fileName, ToBytes(), &m_error);
}

const TKTIniDocument::Section* TKTIniDocument::FindSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TKTIniDocument::Section* TKTIniDocument::FindSection(const QString& name)
{
    // Reuses the const search. Casting const away is allowed because this overload runs only on a
    // document that is not const itself.
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const TKTIniDocument::Entry* TKTIniDocument::FindEntry(const Section& section, const QString& key)
{
    for (const Entry& e : section.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool TKTIniDocument::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TKTIniDocument::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = FindSection(section);
    return s && FindEntry(*s, key);
}

QString TKTIniDocument::ReadString(const QString& section, const QString& key,
                                   const QString& defaultValue) const
{
    const Section* s = FindSection(section);
    const Entry* e = s ? FindEntry(*s, key) : nullptr;
    return e ? e->value : defaultValue;
}

int TKTIniDocument::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const Section* s = FindSection(section);
    const Entry* e = s ? FindEntry(*s, key) : nullptr;
    return e ? StrToIntDefault(e->value, defaultValue) : defaultValue;
}

bool TKTIniDocument::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const Section* s = FindSection(section);
    const Entry* e = s ? FindEntry(*s, key) : nullptr;
    // Once the key exists, defaultValue plays no part: the text is converted with 0 as the
    // fallback, and any nonzero number counts as true, not just the 1 that WriteBool stores.
    return e ? StrToIntDefault(e->value, 0) != 0 : defaultValue;
}

// A missing section and an empty one both give an empty list; SectionExists tells them apart.
QStringList TKTIniDocument::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            keys.append(e.key);
    return keys;
}

void TKTIniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Loading splits at the first "=", so a key must not contain one: "a=b" is stored as "ab".
    const QString cleanKey = OneLine(key).remove(QLatin1Char('=')).trimmed();
    const QString cleanSection = OneLine(section).remove(QLatin1Char(']')).trimmed();
    // Checked before the section is looked up, so a write with an unusable key does not leave a
    // new empty section behind.
    if (cleanKey.isEmpty())
        return;
    Section* s = FindSection(cleanSection);
    if (!s) {
        m_sections.push_back({cleanSection, {}});
        s = &m_sections.back();
    }
    for (Entry& e : s->entries) {
        // Overwrites the first match, the same entry the reads return. The key keeps the spelling
        // it already had.
        if (e.key.compare(cleanKey, Qt::CaseInsensitive) == 0) {
            e.value = OneLine(value);
            return;
        }
    }
    s->entries.push_back({cleanKey, OneLine(value)});
}

void TKTIniDocument::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TKTIniDocument::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Removes every duplicate of the key; taking out only the first would bring the next one's value
// to light. A section emptied this way stays and is still written as a bare header.
void TKTIniDocument::DeleteKey(const QString& section, const QString& key)
{
    if (Section* s = FindSection(section))
        std::erase_if(s->entries,
                      [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

void TKTIniDocument::EraseSection(const QString& section)
{
    std::erase_if(m_sections,
                  [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

QStringList TKTIniDocument::SectionNames() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names.append(s.name);
    return names;
}

QList<QPair<QString, QString>> TKTIniDocument::ReadSectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> values;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            values.append({e.key, e.value});
    return values;
}

void TKTIniDocument::OrderSections(const QStringList& front)
{
    std::erase_if(m_sections, [](const Section& s) { return s.entries.empty(); });
    // The rank is the position in front, or front.size() for a section not named there. With front
    // "Main", "View", the sections zeta, View, alpha, Main get ranks 2, 1, 2, 0 and end up as
    // Main, View, alpha, zeta.
    auto rank = [&](const Section& s) {
        for (int i = 0; i < front.size(); ++i)
            if (front.at(i).compare(s.name, Qt::CaseInsensitive) == 0)
                return i;
        return int(front.size());
    };
    std::stable_sort(m_sections.begin(), m_sections.end(), [&](const Section& a, const Section& b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        // Names are compared only among the sections not listed in front; otherwise equal ranks
        // count as equivalent and the stable sort keeps their order.
        return ra == front.size() && a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
}

void TKTIniDocument::SortSectionEntries(const QString& section)
{
    if (Section* s = FindSection(section))
        std::stable_sort(s->entries.begin(), s->entries.end(), [](const Entry& a, const Entry& b) {
            // The "=" takes part in the comparison, so "a1=x" sorts before "a=x": the digit 1 has
            // a lower code than "=".
            const QString left = a.key + QLatin1Char('=') + a.value;
            const QString right = b.key + QLatin1Char('=') + b.value;
            return left.compare(right, Qt::CaseInsensitive) < 0;
        });
}
