#include "DownloadListFile.h"

#include "KTIniDocument.h"
#include "KTTempNames.h"

#include <QFile>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>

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
    const qsizetype sections = std::count(FText.cbegin(), FText.cend(), QLatin1Char('[')) + 1;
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

namespace {

// UTF-8 text handed to the file in pieces of a buffer that stays in the cache.
class TUtf8Writer
{
public:
    explicit TUtf8Writer(const TempNames::TWriteBytes& write)
        : FWrite(write), FBuffer(KSize, Qt::Uninitialized), FOut(FBuffer.data())
    {
    }

    void Put(char c)
    {
        if (Room() < 1)
            Flush();
        *FOut++ = c;
    }

    void Put(QStringView text) { Encode(text, false); }

    void Put(int number)
    {
        if (Room() < 12)
            Flush();
        FOut = std::to_chars(FOut, FOut + 12, number).ptr;
    }

    // A line break inside a value would end its line and start a forged one.
    void PutValue(QStringView text) { Encode(text, true); }

    // False once the file took no more.
    bool Finish()
    {
        Flush();
        return FOk;
    }

private:
    static constexpr qsizetype KSize = 64 * 1024;

    qsizetype Room() const { return FBuffer.size() - (FOut - FBuffer.constData()); }

    void Flush()
    {
        const qsizetype size = FOut - FBuffer.constData();
        if (size > 0 && FOk)
            FOk = FWrite(FBuffer.constData(), size);
        FOut = FBuffer.data();
    }

    void Encode(QStringView text, bool value)
    {
        const qsizetype worst = text.size() * 3;
        if (Room() < worst)
            Flush();
        if (Room() < worst) {
            // Longer than the buffer: converted on its own.
            QByteArray bytes = Convert(text);
            if (value)
                BreaksToBlanks(bytes.data(), bytes.data() + bytes.size());
            if (FOk)
                FOk = FWrite(bytes.constData(), bytes.size());
            return;
        }
        char* start = FOut;
        FOut = FEncoder.appendToBuffer(FOut, text);
        if (FEncoder.hasError()) {
            // A broken surrogate pair: the text's own conversion, whose
            // stand-in for it the file has always held.
            FEncoder.resetState();
            const QByteArray bytes = text.toUtf8();
            FOut = std::copy(bytes.cbegin(), bytes.cend(), start);
        }
        if (value)
            BreaksToBlanks(start, FOut);
    }

    QByteArray Convert(QStringView text)
    {
        QByteArray bytes = FEncoder.encode(text);
        if (FEncoder.hasError()) {
            FEncoder.resetState();
            bytes = text.toUtf8();
        }
        return bytes;
    }

    // In UTF-8 these bytes stand only for themselves.
    static void BreaksToBlanks(char* begin, char* end)
    {
        for (char* c = begin; c != end; ++c) {
            if (*c == '\r' || *c == '\n')
                *c = ' ';
        }
    }

    const TempNames::TWriteBytes& FWrite;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray FBuffer;
    char* FOut;
    bool FOk = true;
};

template <typename TName> void PutHeading(TUtf8Writer& out, const TName& name)
{
    out.Put('[');
    out.Put(name);
    out.Put(']');
    out.Put('\n');
}

// Written values have their line breaks blanked; held ones never had any.
void PutLine(TUtf8Writer& out, QStringView key, QStringView value, bool written)
{
    out.Put(key);
    out.Put('=');
    if (written)
        out.PutValue(value);
    else
        out.Put(value);
    out.Put('\n');
}

using TLines = TDownloadListFile::TLines;

// A held section with lines written over it: each line replaces the value of
// the first held line with its key, and the others follow.
// used: room for a mark per line, kept between sections.
void PutMerged(TUtf8Writer& out, const TDownloadListFile::TSection& section, const TLines& lines,
               std::vector<char>& used)
{
    PutHeading(out, QStringView(section.Name));
    used.assign(lines.size(), 0);
    for (const auto& [key, value] : section.Entries) {
        size_t i = 0;
        while (i < lines.size() && (used[i] || lines[i].first.compare(key, Qt::CaseInsensitive) != 0))
            ++i;
        if (i < lines.size())
            used[i] = 1;
        PutLine(out, key, i < lines.size() ? lines[i].second : value, i < lines.size());
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!used[i])
            PutLine(out, lines[i].first, lines[i].second, true);
    }
    out.Put('\n');
}

template <typename TName> void PutSection(TUtf8Writer& out, const TName& name, const TLines& lines)
{
    PutHeading(out, name);
    for (const auto& [key, value] : lines)
        PutLine(out, key, value, true);
    out.Put('\n');
}

// The task a section's name stands for ("0", "1", ... as written, below
// count), or -1.
int TaskIndex(QStringView name, int count)
{
    if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name.front() == u'0'))
        return -1;
    qint64 i = 0;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9')
            return -1;
        i = i * 10 + (c.unicode() - u'0');
    }
    return i < count ? int(i) : -1;
}

} // namespace

bool TDownloadListFile::Save(const QString& fileName) const
{
    return SaveList(fileName, {}, 0, {});
}

bool TDownloadListFile::SaveList(const QString& fileName, const TLines& global, int count,
                                 const std::function<void(int index, TLines& lines)>& task) const
{
    const bool writeList = count > 0 || !global.empty();
    return TempNames::SaveFileAtomically(fileName, [&](const TempNames::TWriteBytes& write) {
        TUtf8Writer out(write);
        TLines lines;
        std::vector<char> used;
        std::vector<bool> held(size_t(std::max(count, 0)), false);
        bool globalHeld = false;
        for (const TSection& section : FSections) {
            const int i = writeList ? TaskIndex(section.Name, count) : -1;
            if (i >= 0) {
                held[size_t(i)] = true;
                lines.clear();
                task(i, lines);
                PutMerged(out, section, lines, used);
            } else if (writeList && section.Name.compare(u"Global", Qt::CaseInsensitive) == 0) {
                globalHeld = true;
                PutMerged(out, section, global, used);
            } else {
                PutMerged(out, section, {}, used);
            }
        }
        if (writeList && !globalHeld)
            PutSection(out, QStringView(u"Global"), global);
        for (int i = 0; i < count; ++i) {
            if (held[size_t(i)])
                continue;
            lines.clear();
            task(i, lines);
            PutSection(out, i, lines);
        }
        return out.Finish();
    });
}

std::vector<std::pair<int, const TDownloadListFile::TSection*>>
TDownloadListFile::TaskSections(int count) const
{
    std::vector<std::pair<int, const TSection*>> tasks;
    tasks.reserve(FSections.size());
    for (const TSection& section : FSections) {
        const int i = TaskIndex(section.Name, count);
        if (i >= 0)
            tasks.emplace_back(i, &section);
    }
    // Names are unique, so numbers are too; a list the program wrote is in order already.
    const auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(tasks.begin(), tasks.end(), byNumber))
        std::sort(tasks.begin(), tasks.end(), byNumber);
    return tasks;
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
    const QStringView value = View(section, key);
    return value.isNull() ? defaultValue : value.toString();
}

QStringView TDownloadListFile::View(const TSection* section, QStringView key)
{
    if (section == nullptr)
        return {};
    for (const auto& [k, v] : section->Entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v.isNull() ? QStringView(u"") : v;
    }
    return {};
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
