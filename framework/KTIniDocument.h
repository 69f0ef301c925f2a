// An INI document held in memory as a whole: sections and keys compare
// without regard to letter case, the first of duplicate keys wins, values are
// kept exactly as written. Read with or without a byte-order mark (UTF-8 or
// UTF-16), written as UTF-8 through a temporary file and a rename.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

class TKTIniDocument
{
public:
    // Missing or unreadable files give an empty document; false says so.
    bool LoadFromFile(const QString& fileName);
    void LoadFromBytes(const QByteArray& bytes);
    // Writes the whole document; false (with ErrorString) when the file cannot be written.
    bool SaveToFile(const QString& fileName);
    QString ErrorString() const { return m_error; }
    QByteArray ToBytes() const;
    void Clear() { m_sections.clear(); }
    // Files people edit by hand (constants, languages): the blanks after "="
    // are not part of the value. Off for files only the program writes, whose
    // values are kept exactly. Applies to the next load.
    void SetHandEdited(bool value) { m_handEdited = value; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList ReadSection(const QString& section) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Whole-document views and reordering, for files written for people to read.
    QStringList SectionNames() const;
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;
    // Sections named in front come first in that order, the rest follow sorted by
    // name without regard to case; empty sections are dropped.
    void OrderSections(const QStringList& front);
    // Entries sorted without regard to case by their whole key=value line.
    void SortSectionEntries(const QString& section);

    // Decodes file bytes: a UTF-8 or UTF-16 byte-order mark decides, UTF-8 otherwise.
    static QString DecodeText(const QByteArray& bytes);

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    static const Entry* FindEntry(const Section& section, const QString& key);

    std::vector<Section> m_sections;
    bool m_handEdited = false;
    QString m_error;
};
