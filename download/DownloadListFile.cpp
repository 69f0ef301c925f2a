#include "DownloadListFile.h"

#include "KTIniDocument.h"
#include "KTTempNames.h"
#include "Utf8PieceWriter.h"

#include <QFile>
#include <QUtf8StringView>

#include <algorithm>
#include <limits>

namespace {

bool IsAsciiSpace(uchar c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One character of UTF-8 text that QString::trimmed() would take away.
bool IsSpaceCharacter(QByteArrayView character)
{
    const QString decoded = QString::fromUtf8(character);
    return decoded.size() == 1 && decoded.front().isSpace();
}

// QString::trimmed() on UTF-8 text: plain ASCII at once, and the rare other
// character at an end decoded to see whether it is white space too.
QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty()) {
        const uchar c = uchar(text.front());
        qsizetype n = c < 0x80 ? (IsAsciiSpace(c) ? 1 : 0) : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c >= 0x80 && (n > text.size() || !IsSpaceCharacter(text.first(n))))
            n = 0;
        if (n == 0)
            break;
        text = text.sliced(n);
    }
    while (!text.isEmpty()) {
        const uchar c = uchar(text.back());
        qsizetype n = 1;
        if (c >= 0x80) {
            while (n < 4 && n < text.size() && (uchar(text[text.size() - n]) & 0xC0) == 0x80)
                ++n;
            if (!IsSpaceCharacter(text.last(n)))
                break;
        } else if (!IsAsciiSpace(c)) {
            break;
        }
        text.chop(n);
    }
    return text;
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Keys are the same without regard to case; nearly always plain ASCII, which
// is compared here without decoding anything.
bool SameKey(QByteArrayView held, QStringView key)
{
    const qsizetype n = std::min(held.size(), key.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = uchar(held[i]);
        const char16_t b = key[i].unicode();
        if (a >= 0x80 || b >= 0x80)
            return QtPrivate::compareStrings(QUtf8StringView(held.data(), held.size()), key,
                                             Qt::CaseInsensitive) == 0;
        if (AsciiLower(a) != AsciiLower(b))
            return false;
    }
    // Past a plain ASCII start, only one of them goes on: not the same.
    return held.size() == key.size();
}

template <typename TName> void PutHeading(TUtf8PieceWriter& out, const TName& name)
{
    out.Put('[');
    out.Put(name);
    out.Put(']');
    out.Put('\n');
}

void PutLine(TUtf8PieceWriter& out, QStringView key, QStringView value)
{
    out.Put(key);
    out.Put('=');
    out.PutValue(value);
    out.Put('\n');
}

using TLines = TDownloadListFile::TLines;

// A held section with lines written over it: each line replaces the value of
// the first held line with its key, and the others follow. Held lines are
// copied as the file has them.
// used: room for a mark per line, kept between sections.
void PutMerged(TUtf8PieceWriter& out, const TDownloadListFile::TSection& section, const TLines& lines,
               std::vector<char>& used)
{
    PutHeading(out, QStringView(section.Name));
    used.assign(lines.size(), 0);
    const size_t count = lines.size();
    for (size_t entry = 0; entry < section.Entries.size(); ++entry) {
        const auto& [key, value] = section.Entries[entry];
        // Line keys are distinct, so where the search starts changes nothing
        // but its length: a list the program wrote has them in the same order.
        size_t i = count;
        for (size_t step = 0; step < count; ++step) {
            const size_t candidate = (entry + step) % count;
            if (!used[candidate] && SameKey(key, lines[candidate].first)) {
                i = candidate;
                break;
            }
        }
        out.Put(key);
        out.Put('=');
        if (i < lines.size()) {
            used[i] = 1;
            out.PutValue(lines[i].second);
        } else {
            out.Put(value);
        }
        out.Put('\n');
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!used[i])
            PutLine(out, lines[i].first, lines[i].second);
    }
    out.Put('\n');
}

template <typename TName> void PutSection(TUtf8PieceWriter& out, const TName& name, const TLines& lines)
{
    PutHeading(out, name);
    for (const auto& [key, value] : lines)
        PutLine(out, key, value);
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

bool TDownloadListFile::Load(const QString& fileName)
{
    FSections.clear();
    FIndex.clear();
    FText.clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FText = file.readAll();
    qsizetype begin = 0;
    if (FText.startsWith("\xEF\xBB\xBF"))
        begin = 3;
    else if (FText.startsWith("\xFF\xFE") || FText.startsWith("\xFE\xFF"))
        FText = TKTIniDocument::DecodeText(FText).toUtf8(); // a list somebody saved as UTF-16
    const QByteArrayView all = QByteArrayView(FText).sliced(begin);
    // Room for every section at once: growing by halves would move the
    // sections read so far again and again.
    const qsizetype sections = std::count(all.begin(), all.end(), '[') + 1;
    FSections.reserve(size_t(sections));
    FIndex.reserve(sections);
    TSection* current = nullptr;
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = Trimmed(line);
        if (trimmed.startsWith('[') && trimmed.endsWith(']') && trimmed.size() >= 2) {
            current = &FindOrAdd(QString::fromUtf8(Trimmed(trimmed.sliced(1, trimmed.size() - 2))));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (current == nullptr || eq <= 0)
            continue; // lines outside a section and lines without a key carry nothing
        const QByteArrayView key = Trimmed(line.first(eq));
        if (!key.isEmpty())
            current->Entries.emplace_back(key, line.sliced(eq + 1));
    }
    return true;
}

bool TDownloadListFile::SaveList(const QString& fileName, const TLines& global, int count,
                                 const std::function<void(int index, TLines& lines)>& task) const
{
    const bool writeList = count > 0 || !global.empty();
    return TempNames::SaveFileAtomically(fileName, [&](const TempNames::TWriteBytes& write) {
        TUtf8PieceWriter out(write);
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
            } else if (writeList && TaskIndex(section.Name, std::numeric_limits<int>::max()) >= 0) {
                // A task section beyond the count holds a task the list no longer has.
                continue;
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

QByteArrayView TDownloadListFile::View(const TSection* section, QStringView key)
{
    if (section == nullptr)
        return {};
    for (const auto& [k, v] : section->Entries) {
        if (SameKey(k, key))
            return v;
    }
    return {};
}

QString TDownloadListFile::Read(const TSection* section, QStringView key, const QString& defaultValue)
{
    const QByteArrayView value = View(section, key);
    return value.isNull() ? defaultValue : QString::fromUtf8(value);
}

int TDownloadListFile::ReadInteger(const TSection* section, QStringView key, int defaultValue)
{
    const QByteArrayView value = View(section, key);
    bool ok = false;
    const int number = Trimmed(value).toInt(&ok, 10);
    return ok ? number : defaultValue;
}

QString TDownloadListFile::Read(const QString& section, QStringView key, const QString& defaultValue) const
{
    return Read(Find(section), key, defaultValue);
}

int TDownloadListFile::ReadInteger(const QString& section, QStringView key, int defaultValue) const
{
    return ReadInteger(Find(section), key, defaultValue);
}
