#include "ID3v2.h"

#include "KTTempNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Index shared by kFrameIds, TagInfo::Frame and the texts array in BuildTag, so all three must
// keep this order. KComment stays last: BuildTag loops up to it and writes the comment separately.
enum ESlot
{
    KTitle,
    KArtist,
    KAlbum,
    KTrack,
    KYear,
    KGenre,
    KComment,
    KSlotCount
};

const char* const kFrameIds[KSlotCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM"};

// What the reader gathers from a file before it is turned into fields.
struct TagInfo
{
    QByteArray ID;
    uint8_t Version = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    std::array<uint8_t, 4> Size{};
    qint64 FileSize = 0;
    std::array<QString, KSlotCount> Frame;
    QByteArray Picture;
    QString PictureMime;
    QList<QPair<QString, QString>> UserTexts;
};

// A user text frame longer than this is read in part.
constexpr qint64 KMaxUserTextRead = 64 * 1024;

// The picture type of a front cover in an "APIC" frame.
constexpr uint8_t kFrontCover = 3;

// Size of everything after the header, seven bits per byte.
qint64 SyncsafeSize(const std::array<uint8_t, 4>& size)
{
    // The top bit of each byte is masked off. Bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, where plain
    // big-endian reading would give 513.
    return (qint64(size[0] & 0x7F) << 21) | (qint64(size[1] & 0x7F) << 14) | (qint64(size[2] & 0x7F) << 7) |
           qint64(size[3] & 0x7F);
}

// Bytes the tag occupies at the start of the file, 0 when the header claims
// more than the file holds. A version 4 footer belongs to the tag as well.
qint64 TagLength(const QByteArray& header, qint64 fileSize)
{
    if (header.size() < TID3v2::KHeaderSize || !header.startsWith("ID3"))
        return 0;
    std::array<uint8_t, 4> size{};
    for (int i = 0; i < 4; ++i)
        size[size_t(i)] = uint8_t(header.at(6 + i));
    qint64 length = SyncsafeSize(size) + TID3v2::KHeaderSize;
    if (uint8_t(header.at(3)) == 4 && (uint8_t(header.at(5)) & 0x10))
        length += TID3v2::KHeaderSize;
    return length > fileSize ? 0 : length;
}

// Frame sizes in version 3 use all eight bits of each byte, unlike the tag size. The uint8_t casts
// keep bytes from 0x80 up from being sign-extended.
quint32 BigEndian32(const char* bytes)
{
    return (quint32(uint8_t(bytes[0])) << 24) | (quint32(uint8_t(bytes[1])) << 16) |
           (quint32(uint8_t(bytes[2])) << 8) | quint32(uint8_t(bytes[3]));
}

bool IsUtf16(uint8_t encoding)
{
    return encoding == 1 || encoding == 2;
}

// Offset just past the terminator of the string that starts at from, or the
// data's size when it has none.
qsizetype SkipString(const QByteArray& data, qsizetype from, uint8_t encoding)
{
    if (IsUtf16(encoding)) {
        // Steps by whole characters, so two zero bytes belonging to different ones do not count as
        // the end. In little-endian 41 00 00 01, "A" followed by U+0100, the middle pair is no
        // terminator.
        for (qsizetype i = from; i + 1 < data.size(); i += 2)
            if (data.at(i) == '\0' && data.at(i + 1) == '\0')
                return i + 2;
        return data.size();
    }
    const qsizetype nul = data.indexOf('\0', from);
    return nul < 0 ? data.size() : nul + 1;
}

// The first string of data from offset from, in the frame's encoding.
QString DecodeString(const QByteArray& data, qsizetype from, uint8_t encoding)
{
    const qsizetype end = SkipString(data, from, encoding);
    QByteArray bytes = data.mid(from, end - from);
    if (IsUtf16(encoding)) {
        // The closing zero pair is removed only when the length is even; with an odd length the
        // last two bytes are not one character.
        if (bytes.size() >= 2 && bytes.at(bytes.size() - 1) == '\0' && bytes.at(bytes.size() - 2) == '\0' &&
            end <= data.size() && (end - from) % 2 == 0)
            bytes.chop(2);
        // Encoding 2 is big-endian without a byte order mark. For encoding 1 the mark decides and
        // is dropped from the text; without one the bytes are read as little-endian.
        bool bigEndian = encoding == 2;
        if (encoding == 1 && bytes.size() >= 2) {
            const uint8_t b0 = uint8_t(bytes.at(0));
            const uint8_t b1 = uint8_t(bytes.at(1));
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
                bigEndian = b0 == 0xFE;
                bytes.remove(0, 2);
            }
        }
        QString text;
        text.reserve(bytes.size() / 2);
        // A single byte left over at the end is ignored.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const uint8_t hi = uint8_t(bigEndian ? bytes.at(i) : bytes.at(i + 1));
            const uint8_t lo = uint8_t(bigEndian ? bytes.at(i + 1) : bytes.at(i));
            text += QChar(char16_t((hi << 8) | lo));
        }
        return text;
    }
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return encoding == 3 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString FrameText(const QByteArray& data, bool isComment)
{
    if (data.isEmpty())
        return QString();
    const uint8_t encoding = uint8_t(data.at(0));
    if (!isComment)
        return DecodeString(data, 1, encoding);
    // Encoding, three letters of language, a description, then the text.
    if (data.size() < 4)
        return QString();
    // The text starts behind the description's terminator. If that is missing, SkipString returns
    // the data's size and the comment comes out empty.
    return DecodeString(data, SkipString(data, 4, encoding), encoding);
}

// Surrogates lie above 0xFF too, so a text with characters outside the basic plane goes to UTF-16.
bool FitsLatin1(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QByteArray Utf16Text(const QString& text, bool withTerminator)
{
    // The byte order mark announces little-endian, hence the low byte first in the loop. The
    // explicit length fits the one used for the terminator, where zero bytes count as data.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    if (withTerminator)
        bytes += QByteArray(2, '\0');
    return bytes;
}

QByteArray EncodeText(const QString& text, bool withTerminator)
{
    if (!FitsLatin1(text))
        return Utf16Text(text, withTerminator);
    QByteArray bytes = text.toLatin1();
    if (withTerminator)
        bytes += '\0';
    return bytes;
}

QByteArray Frame(const char* id, const QByteArray& data)
{
    QByteArray frame(id, 4);
    // The size leaves out the ten header bytes. Data of 300 bytes is stored as 00 00 01 2C, and
    // the two bytes after it are the flags, left at zero.
    const quint32 size = quint32(data.size());
    frame += char(size >> 24);
    frame += char(size >> 16);
    frame += char(size >> 8);
    frame += char(size);
    frame += QByteArray(2, '\0');
    return frame + data;
}

QByteArray TextFrame(const char* id, const QString& text)
{
    // The same test as in EncodeText, since this byte must name the encoding that function picks.
    const char encoding = FitsLatin1(text) ? '\0' : '\1';
    return Frame(id, encoding + EncodeText(text, false));
}

// Encoding, the MIME type, the picture type, an empty description, the bytes.
QByteArray PictureFrame(const QByteArray& picture, const QString& mime)
{
    QByteArray data(1, '\0');
    data += mime.toLatin1();
    data += '\0';
    data += char(kFrontCover);
    data += '\0';
    data += picture;
    return Frame("APIC", data);
}

// The front cover of an "APIC" frame's data; false for other pictures and
// frames that do not hold together.
bool ReadPicture(const QByteArray& data, QByteArray& picture, QString& mime)
{
    if (data.size() < 4)
        return false;
    const uint8_t encoding = uint8_t(data.at(0));
    const qsizetype mimeEnd = data.indexOf('\0', 1);
    // Two bytes must follow the MIME type's start of terminator: the NUL itself and the picture
    // type.
    if (mimeEnd < 0 || mimeEnd + 2 > data.size() || uint8_t(data.at(mimeEnd + 1)) != kFrontCover)
        return false;
    const qsizetype start = SkipString(data, mimeEnd + 2, encoding);
    if (start >= data.size())
        return false;
    mime = QString::fromLatin1(data.mid(1, mimeEnd - 1));
    // "-->" says that the data is a link to a picture, not the picture.
    if (mime.isEmpty() || mime == QLatin1String("-->"))
        return false;
    // Completes a bare format name, so "jpeg" becomes "image/jpeg".
    if (!mime.contains(QLatin1Char('/')))
        mime.prepend(QLatin1String("image/"));
    picture = data.mid(start);
    return true;
}

// Encoding, a description, then the text: one encoding for both.
QByteArray UserTextFrame(const QString& description, const QString& text)
{
    const bool latin1 = FitsLatin1(description) && FitsLatin1(text);
    QByteArray data(1, latin1 ? '\0' : '\1');
    if (latin1) {
        data += description.toLatin1();
        data += '\0';
        data += text.toLatin1();
    } else {
        // Both strings UTF-16 once one needs it, though the other would fit.
        data += Utf16Text(description, true);
        data += Utf16Text(text, false);
    }
    return Frame("TXXX", data);
}

QByteArray CommentFrame(const QString& text)
{
    // The empty description takes the encoding of the text.
    const bool latin1 = FitsLatin1(text);
    QByteArray data(1, latin1 ? '\0' : '\1');
    data += "eng";
    // An empty UTF-16 description still takes four bytes, the byte order mark and the zero pair; a
    // Latin-1 one is a single NUL.
    data += latin1 ? QByteArray(1, '\0') : QByteArray("\xFF\xFE\0\0", 4);
    data += EncodeText(text, false);
    return Frame("COMM", data);
}

bool ReadTagInfo(QFile& file, TagInfo& info)
{
    const QByteArray header = file.read(TID3v2::KHeaderSize);
    if (header.size() < TID3v2::KHeaderSize)
        return false;
    info.ID = header.left(3);
    info.Version = uint8_t(header.at(3));
    info.Revision = uint8_t(header.at(4));
    info.Flags = uint8_t(header.at(5));
    for (int i = 0; i < 4; ++i)
        info.Size[size_t(i)] = uint8_t(header.at(6 + i));
    info.FileSize = file.size();
    return true;
}

// Walks the frames from the end of the header up to tagEnd. When a frame ID occurs twice, the
// later text wins, but the first usable front cover is kept.
void ReadFrames(QFile& file, TagInfo& info, qint64 tagEnd)
{
    qint64 pos = TID3v2::KHeaderSize;
    while (pos + TID3v2::KHeaderSize <= tagEnd && pos < info.FileSize) {
        if (!file.seek(pos))
            return;
        const QByteArray header = file.read(TID3v2::KHeaderSize);
        // Padding after the last frame is zero bytes, so a first byte outside A to Z ends the
        // walk.
        if (header.size() < TID3v2::KHeaderSize || header.at(0) < 'A' || header.at(0) > 'Z')
            return;
        // Held in 64 bits: a damaged size near 4 GiB moves pos past the tag and ends the loop
        // instead of wrapping round.
        const qint64 dataSize = BigEndian32(header.constData() + 4);
        const qint64 dataStart = pos + TID3v2::KHeaderSize;
        const QByteArray id = header.left(4);
        // A cover is only of use whole; a text frame is read in part.
        const bool picture = id == "APIC" && info.Picture.isEmpty() && dataSize <= TID3v2::KMaxPicture;
        // A user text is kept as it is, so it is read whole (within reason).
        const qint64 limit = picture ? dataSize : id == "TXXX" ? KMaxUserTextRead : TID3v2::KMaxFrameRead;
        // The last limit keeps a frame with an exaggerated size from reading audio as its data.
        // With 50 bytes left in the tag, a frame claiming 500 yields 50.
        const qint64 wanted = std::min<qint64>({dataSize, limit, tagEnd - dataStart});
        const QByteArray data = wanted > 0 ? file.read(wanted) : QByteArray();
        // A short read means a truncated picture, which is dropped.
        if (picture && data.size() == dataSize)
            ReadPicture(data, info.Picture, info.PictureMime);
        if (id == "TXXX" && !data.isEmpty()) {
            const uint8_t encoding = uint8_t(data.at(0));
            const QString description = DecodeString(data, 1, encoding);
            const qsizetype textStart = SkipString(data, 1, encoding);
            if (!description.isEmpty() && textStart < data.size())
                info.UserTexts.append({description, DecodeString(data, textStart, encoding)});
        }
        for (int slot = 0; slot < KSlotCount; ++slot)
            if (id == kFrameIds[slot])
                info.Frame[size_t(slot)] = FrameText(data, slot == KComment);
        // Moves on by the stated size, not by the bytes read, because long frames are read only in
        // part. An empty frame still advances by its header, so the loop cannot stall.
        pos = dataStart + dataSize;
    }
}

// Drops genre numbers written in parentheses: "(17)Rock" gives "Rock", and "(17)" alone gives an
// empty genre.
QString AfterLastParen(const QString& genre)
{
    const qsizetype paren = genre.lastIndexOf(QLatin1Char(')'));
    return paren < 0 ? genre : genre.mid(paren + 1).trimmed();
}

} // namespace

TID3v2::TID3v2()
{
    ResetData();
}

bool TID3v2::ResetData()
{
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FTrack = 0;
    FTrackTotal = 0;
    FPicture.clear();
    FPictureMime.clear();
    FUserTexts.clear();
    return true;
}

QString TID3v2::TagText(const QString& text)
{
    // A NUL ends the text for the readers of version 2.3, and no other
    // control character belongs in a tag: spaces, as in the ID3v1 fields.
    QString clean = text;
    for (QChar& c : clean) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            c = QLatin1Char(' ');
    }
    qsizetype end = clean.size();
    while (end > 0 && clean.at(end - 1).unicode() <= ' ')
        --end;
    clean.truncate(end);
    return clean;
}

bool TID3v2::ReadFromFile(const QString& FileName)
{
    ResetData();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TagInfo info;
    if (!ReadTagInfo(file, info))
        return true;
    if (info.ID != "ID3")
        return true;
    FExists = true;
    FVersionID = info.Version;
    const qint64 total = SyncsafeSize(info.Size) + KHeaderSize;
    FSize = total > info.FileSize ? 0 : int(total);
    if (FVersionID != 3 || FSize <= KHeaderSize)
        return true;

    ReadFrames(file, info, FSize);
    FTitle = info.Frame[KTitle].trimmed();
    FArtist = info.Frame[KArtist].trimmed();
    FAlbum = info.Frame[KAlbum].trimmed();
    FYear = info.Frame[KYear].trimmed();
    bool isNumber = false;
    const int track = info.Frame[KTrack].section(QLatin1Char('/'), 0, 0).trimmed().toInt(&isNumber);
    FTrack = isNumber && track >= 0 && track <= 255 ? uint8_t(track) : 0;
    const int count = info.Frame[KTrack].section(QLatin1Char('/'), 1, 1).trimmed().toInt(&isNumber);
    FTrackTotal = FTrack != 0 && isNumber && count >= FTrack && count <= 255 ? uint8_t(count) : 0;
    FGenre = AfterLastParen(info.Frame[KGenre].trimmed());
    FComment = info.Frame[KComment].trimmed();
    FPicture = info.Picture;
    FPictureMime = info.PictureMime;
    for (const auto& [description, text] : std::as_const(info.UserTexts))
        SetUserText(description, text);
    return true;
}

QString TID3v2::UserText(const QString& description) const
{
    for (const auto& [name, text] : FUserTexts)
        if (name.compare(description, Qt::CaseInsensitive) == 0)
            return text;
    return QString();
}

void TID3v2::SetUserText(const QString& description, const QString& given)
{
    const QString text = TagText(given);
    for (qsizetype i = 0; i < FUserTexts.size(); ++i)
        if (FUserTexts.at(i).first.compare(description, Qt::CaseInsensitive) == 0) {
            if (text.isEmpty())
                FUserTexts.removeAt(i);
            else
                FUserTexts[i].second = text;
            return;
        }
    if (!description.isEmpty() && !text.isEmpty())
        FUserTexts.append({description, text});
}

QByteArray TID3v2::BuildTag() const
{
    QByteArray frames;
    QString track = FTrack != 0 ? QString::number(FTrack) : QString();
    if (FTrack != 0 && FTrackTotal >= FTrack)
        track += QLatin1Char('/') + QString::number(FTrackTotal);
    const QString texts[KSlotCount] = {FTitle, FArtist, FAlbum, track, FYear, FGenre, QString()};
    for (int slot = 0; slot < KComment; ++slot)
        if (!texts[slot].isEmpty())
            frames += TextFrame(kFrameIds[slot], texts[slot]);
    if (!FComment.isEmpty())
        frames += CommentFrame(FComment);
    for (const auto& [description, text] : FUserTexts)
        frames += UserTextFrame(description, text);
    if (!FPicture.isEmpty() && FPicture.size() <= KMaxPicture)
        frames += PictureFrame(FPicture, FPictureMime);
    const qint64 size = frames.size();
    if (size >= (qint64(1) << 28))
        return QByteArray();
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    return tag + frames;
}

bool TID3v2::SaveToFile(const QString& FileName)
{
    const QByteArray tag = BuildTag();
    if (tag.isEmpty()) {
        FLastError = QStringLiteral("the tag is too large");
        return false;
    }
    return Rebuild(FileName, tag, false);
}

bool TID3v2::RemoveFromFile(const QString& FileName)
{
    return Rebuild(FileName, QByteArray(), true);
}

bool TID3v2::Rebuild(const QString& FileName, const QByteArray& tag, bool removing) const
{
    FLastError.clear();
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly)) {
        FLastError = source.errorString();
        return false;
    }
    const QByteArray header = source.read(KHeaderSize);
    const bool hasTag = header.startsWith("ID3");
    if (removing && !hasTag)
        return true;
    const qint64 skip = hasTag ? TagLength(header, source.size()) : 0;

    // A name of its own, created exclusively: a file the user calls "Song.mp3~"
    // is neither overwritten nor in the way.
    const QFileInfo info(FileName);
    const QString tempName =
        TempNames::CreateExclusive(info.absolutePath(), info.fileName(), TempNames::KRebuild, &FLastError);
    if (tempName.isEmpty())
        return false;
    QFile temp(tempName);
    // The first failure's reason is the one to tell: what follows it only
    // fails for its sake.
    auto failed = [this](const QString& why) {
        if (FLastError.isEmpty())
            FLastError = why.isEmpty() ? QStringLiteral("unknown error") : why;
        return false;
    };
    // A disk that fills up takes part of a write and refuses the rest:
    // only the refusal carries the system's reason.
    auto writeAll = [&temp, &failed](const QByteArray& bytes) {
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 n = temp.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return failed(temp.errorString());
            done += n;
        }
        return true;
    };
    bool ok = (temp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
               failed(temp.errorString())) &&
              writeAll(tag);
    ok = ok && (source.seek(skip) || failed(source.errorString()));
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(256 * 1024);
        ok = chunk.isEmpty() ? failed(source.errorString()) : writeAll(chunk);
    }
    ok = ok && (temp.flush() || failed(temp.errorString()));
    temp.close();
    ok = ok && (temp.error() == QFileDevice::NoError || failed(temp.errorString()));
    ok = ok && (temp.setPermissions(source.permissions()) || failed(temp.errorString()));
    source.close();
    QString why;
    ok = ok && (TempNames::Publish(tempName, FileName, &why) || failed(why));
    if (!ok)
        QFile::remove(tempName);
    return ok;
}
