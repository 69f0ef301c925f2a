#include "DownloadListFile.h"

#include "KTIniDocument.h"
#include "KTTempNames.h"

#include <QFile>
#include <QStringEncoder>

#include <algorithm>

bool TDownloadListFile::Load(const QString& fileName)
{
    FSections.clear();
    FIndex.clear();
    FWritten.clear();
    FText.clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FText = TKTIniDocument::DecodeText(file.readAll());
    // Room for every section at once: growing by halves would move the
    // sections read so far again and again.
    const qsizetype sections = FText.count(u"\n[") + 1;
    FSections.reserve(size_t(sections));
    FIndex.reserve(sections);
    TSection* current = nullptr;
    const QStringView all(FText);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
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
        const QStringView key = line.left(eq).trimmed();
        if (!key.isEmpty())
            current->Entries.emplace_back(key, line.mid(eq + 1));
    }
    return true;
}

bool TDownloadListFile::Save(const QString& fileName) const
{
    // Encoded straight into one buffer sized for the worst case: no growing
    // text copied over and over, no second copy of the whole list as UTF-16.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    qsizetype longest = 0;
    for (const TSection& section : FSections) {
        longest += section.Name.size() + 4;
        for (const auto& [key, value] : section.Entries)
            longest += key.size() + value.size() + 2;
    }
    QByteArray bytes(encoder.requiredSpace(longest), Qt::Uninitialized);
    char* out = bytes.data();
    auto put = [&out](char c) { *out++ = c; };
    for (const TSection& section : FSections) {
        put('[');
        out = encoder.appendToBuffer(out, section.Name);
        put(']');
        put('\n');
        for (const auto& [key, value] : section.Entries) {
            out = encoder.appendToBuffer(out, key);
            put('=');
            out = encoder.appendToBuffer(out, value);
            put('\n');
        }
        put('\n');
    }
    bytes.truncate(out - bytes.constData());
    // A broken surrogate pair: the text's own conversion, whose stand-in for
    // it the file has always held.
    if (encoder.hasError())
        bytes = WholeText().toUtf8();
    return TempNames::SaveFileAtomically(fileName, bytes);
}

QString TDownloadListFile::WholeText() const
{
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
    return text;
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
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v.toString();
    }
    return defaultValue;
}

int TDownloadListFile::ReadInteger(const TSection* section, QStringView key, int defaultValue)
{
    if (section == nullptr)
        return defaultValue;
    for (const auto& [k, v] : section->Entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int value = v.trimmed().toInt(&ok, 10);
            return ok ? value : defaultValue;
        }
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
    Write(FindOrAdd(section), key, value);
}

void TDownloadListFile::Write(TSection& section, const QString& key, const QString& value)
{
    // A line break inside a value would end its line and start a forged one.
    QString safe = value;
    if (safe.contains(QLatin1Char('\r')) || safe.contains(QLatin1Char('\n')))
        safe.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QStringView stored = FWritten.emplace_back(std::move(safe));
    for (auto& [k, v] : section.Entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = stored;
            return;
        }
    }
    section.Entries.emplace_back(FWritten.emplace_back(key), stored);
}
