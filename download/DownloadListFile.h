// TDownloadListFile: the task list file held in memory - INI sections of
// key=value lines, names without regard to letter case, the first of
// duplicate keys winning. The text is kept as the UTF-8 it is stored in and
// keys and values are views into it, found through a hash of the sections,
// so that lists of many thousands of tasks load in linear time and a value
// becomes a string only when it is read. A list is written straight from its
// tasks over what the file held (SaveList), never held as text itself. Read
// with or without a byte-order mark, written as UTF-8 through a temporary file
// and a rename.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

class TDownloadListFile
{
public:
    struct TSection
    {
        QString Name;
        // UTF-8, into the document's own text: valid while the document lives.
        std::vector<std::pair<QByteArrayView, QByteArrayView>> Entries;
    };

    // False when the file exists but cannot be read; a missing file is an empty document.
    bool Load(const QString& fileName);

    // One section's lines as a writer hands them over: key, value.
    using TLines = std::vector<std::pair<QStringView, QStringView>>;
    // Saves the document with a list written over it: "Global" gets global's
    // lines, and section "i" the lines task(i, lines) puts into lines (cleared
    // before each call, its views read before the next), for i from 0 to
    // count - 1. A line takes the place of the section's first line with its
    // key or follows the section's lines; the sections the file held stay in
    // their places, as they were, and the new ones follow, "Global" first.
    // Task sections beyond count ("5" for four tasks) are dropped: their
    // tasks were removed, and the file would keep their titles for ever.
    // Keys within one section's lines are distinct.
    bool SaveList(const QString& fileName, const TLines& global, int count,
                  const std::function<void(int index, TLines& lines)>& task) const;

    QString Read(const QString& section, QStringView key, const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, QStringView key, int defaultValue) const;

    // The task sections "0" to "count - 1" (so named exactly) that the file
    // has, with their numbers in rising order: found in one pass rather than a
    // lookup each, and never more than there are sections, whatever count says.
    std::vector<std::pair<int, const TSection*>> TaskSections(int count) const;
    // The same reads within one section; a null section reads as empty.
    static QString Read(const TSection* section, QStringView key, const QString& defaultValue = {});
    static int ReadInteger(const TSection* section, QStringView key, int defaultValue);
    // The value as the file holds it (UTF-8), valid while the document lives; null when missing.
    static QByteArrayView View(const TSection* section, QStringView key);

private:
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);

    QByteArray FText; // what the views point into
    std::vector<TSection> FSections;
    QHash<QString, size_t> FIndex; // case-folded name -> position in FSections
};
