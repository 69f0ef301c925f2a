// TDownloadListFile: the task list file held in memory - INI sections of
// key=value lines, names without regard to letter case, the first of
// duplicate keys winning. Sections are found through a hash, and keys and
// values are views into the loaded text (or into the strings written since)
// rather than a string each, so that lists of many thousands of tasks load
// and save in linear time. Read with or without a byte-order mark, written as
// UTF-8 through a temporary file and a rename.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <deque>
#include <utility>
#include <vector>

class TDownloadListFile
{
public:
    struct TSection
    {
        QString Name;
        // Into the document's own text: valid while the document lives.
        std::vector<std::pair<QStringView, QStringView>> Entries;
    };

    // False when the file exists but cannot be read; a missing file is an empty document.
    bool Load(const QString& fileName);
    bool Save(const QString& fileName) const;

    bool SectionExists(const QString& section) const { return Find(section) != nullptr; }
    // Names of the sections in file order.
    std::vector<QString> SectionNames() const;
    QString Read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Replaces the first line of that key, or adds one; the section is added when missing.
    void Write(const QString& section, const QString& key, const QString& value);

    // The same reads within one section found once; a null section reads as empty.
    const TSection* Section(const QString& section) const { return Find(section); }
    static QString Read(const TSection* section, QStringView key, const QString& defaultValue = {});
    static int ReadInteger(const TSection* section, QStringView key, int defaultValue);
    // The same writes within one section found (or added) once.
    TSection& WritableSection(const QString& section) { return FindOrAdd(section); }
    void Write(TSection& section, const QString& key, const QString& value);

private:
    QString WholeText() const;
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);

    // What the views point into; strings, once stored, are never changed.
    QString FText;
    std::deque<QString> FWritten;
    std::vector<TSection> FSections;
    QHash<QString, size_t> FIndex; // case-folded name -> position in FSections
};
