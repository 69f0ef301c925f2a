// TDownloadListFile: the task list file held in memory - INI sections of
// key=value lines, names without regard to letter case, the first of
// duplicate keys winning. Sections are found through a hash, and keys and
// values are views into the loaded text (or into the strings written since)
// rather than a string each, so that lists of many thousands of tasks load
// and save in linear time. Read with or without a byte-order mark, written as
// UTF-8 through a temporary file and a rename. A whole list is written
// straight from its tasks to the file (SaveList), never held as text.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <deque>
#include <functional>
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

    // One section's lines as a writer hands them over: key, value.
    using TLines = std::vector<std::pair<QStringView, QStringView>>;
    // Saves the document with a list written over it, as the same Writes and
    // Save would, without keeping what is written: "Global" gets global's
    // lines, and section "i" the lines task(i, lines) puts into lines (cleared
    // before each call, its views read before the next), for i from 0 to
    // count - 1. A line takes the place of the section's first line with its
    // key or follows the section's lines; the sections the file held stay in
    // their places and the new ones follow, "Global" first. Keys within one
    // section's lines are distinct.
    bool SaveList(const QString& fileName, const TLines& global, int count,
                  const std::function<void(int index, TLines& lines)>& task) const;

    QString Read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Replaces the first line of that key, or adds one; the section is added when missing.
    void Write(const QString& section, const QString& key, const QString& value);

    // The task sections "0" to "count - 1" (so named exactly) that the file
    // has, with their numbers in rising order: found in one pass rather than a
    // lookup each, and never more than there are sections, whatever count says.
    std::vector<std::pair<int, const TSection*>> TaskSections(int count) const;
    // The same reads within one section; a null section reads as empty.
    static QString Read(const TSection* section, QStringView key, const QString& defaultValue = {});
    // The value as the document holds it, valid while the document lives; null when missing.
    static QStringView View(const TSection* section, QStringView key);
    static int ReadInteger(const TSection* section, QStringView key, int defaultValue);

private:
    void Write(TSection& section, const QString& key, const QString& value);
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);

    // What the views point into; strings, once stored, are never changed.
    QString FText;
    std::deque<QString> FWritten;
    std::vector<TSection> FSections;
    QHash<QString, size_t> FIndex; // case-folded name -> position in FSections
};
