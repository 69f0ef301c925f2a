#include "DownloadListFile.h"

#include "KTIniDocument.h"
#include "KTTempNames.h"
#include "KTUtils.h"

#include <QFile>

bool TDownloadListFile::Load(const QString& fileName)
{
    FSections.clear();
    FIndex.clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = TKTIniDocument::DecodeText(file.readAll());
    TSection* current = nullptr;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            current = &FindOrAdd(trimmed.mid(1, trimmed.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current == nullptr || eq <= 0)
            continue; // lines outside a section and lines without a key carry nothing
        const QString key = line.left(eq).trimmed().toString();
        if (!key.isEmpty())
            current->Entries.emplace_back(key, line.mid(eq + 1).toString());
    }
    return true;
}

bool TDownloadListFile::Save(const QString& fileName) const
{
    // Plain appends: a string-builder "+=" would reserve exactly and copy the whole text each time.
    QString text;
    for (const TSection& section : FSections) {
        text.append(QLatin1Char('['));
        text.append(section.Name);
        text.append(QLatin1String("]\n"));
        for (const auto& [key, value] : section.Entries) {
            text.append(key);
            text.append(QLatin1Char('='));
            text.append(value);
            text.append(QLatin1Char('\n'));
        }
        text.append(QLatin1Char('\n'));
    }
    return TempNames::SaveFileAtomically(fileName, text.toUtf8());
}

std::vector<QString> TDownloadListFile::SectionNames() const
{
    std::vector<QString> names;
    names.reserve(FSections.size());
    for (const TSection& section : FSections)
        names.push_back(section.Name);
    return names;
}

const TDownloadListFile::TSection* TDownloadListFile::Find(const QString& section) const
{
    const auto it = FIndex.constFind(section.toCaseFolded());
    return it == FIndex.constEnd() ? nullptr : &FSections[*it];
}

TDownloadListFile::TSection& TDownloadListFile::FindOrAdd(const QString& section)
{
    const QString folded = section.toCaseFolded();
    const auto it = FIndex.constFind(folded);
    if (it != FIndex.constEnd())
        return FSections[*it];
    FIndex.insert(folded, FSections.size());
    FSections.push_back({section, {}});
    FSections.back().Entries.reserve(8); // a task's section holds eight keys
    return FSections.back();
}

QString TDownloadListFile::Read(const TSection* section, QStringView key, const QString& defaultValue)
{
    if (section == nullptr)
        return defaultValue;
    for (const auto& [k, v] : section->Entries) {
        if (QStringView(k).compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return defaultValue;
}

int TDownloadListFile::ReadInteger(const TSection* section, QStringView key, int defaultValue)
{
    if (section == nullptr)
        return defaultValue;
    for (const auto& [k, v] : section->Entries) {
        if (QStringView(k).compare(key, Qt::CaseInsensitive) == 0)
            return StrToIntDefault(v, defaultValue);
    }
    return defaultValue;
}

QString TDownloadListFile::Read(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Read(Find(section), key, defaultValue);
}

int TDownloadListFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    return ReadInteger(Find(section), key, defaultValue);
}

void TDownloadListFile::Write(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would end its line and start a forged one.
    QString safe = value;
    safe.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    TSection& s = FindOrAdd(section);
    for (auto& [k, v] : s.Entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = safe;
            return;
        }
    }
    s.Entries.emplace_back(key, safe);
}
