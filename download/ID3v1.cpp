#include "ID3v1.h"

#include <QFile>

namespace {

// The position is the genre number stored in the tag, 0 for Blues and 17 for Rock, so entries must
// not be sorted, inserted or removed.
const char* const kGenres[TID3v1::KGenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz-Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternative Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avant-garde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dancehall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore Techno",
    "Terror",
    "Indie",
    "Britpop",
    "Worldbeat",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "Jpop",
    "Synthpop",
};

// Stored texts end at the first NUL; blanks and control characters at the
// end are padding, not text.
QString FieldText(const QByteArray& tag, int offset, int width)
{
    QByteArray bytes = tag.mid(offset, width);
    const int nul = int(bytes.indexOf('\0'));
    if (nul >= 0)
        bytes.truncate(nul);
    // The cast matters where char is signed: an accented letter such as 0xE9 would be negative
    // there and be trimmed as if it were a blank.
    while (!bytes.isEmpty() && uint8_t(bytes.back()) <= ' ')
        bytes.chop(1);
    return QString::fromLatin1(bytes);
}

QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.left(end);
}

// Maps one character above 0xFF to Latin-1 bytes, possibly several of them. The switch comes first
// because characters such as U+0141 have no decomposition to fall back on.
QByteArray Transliterate(char32_t code)
{
    switch (code) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
        return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
        return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
        return "-";
    case 0x20AC:
        return "EUR";
    case 0x0152:
        return "OE";
    case 0x0153:
        return "oe";
    case 0x0141:
        return "L";
    case 0x0142:
        return "l";
    case 0x0110:
        return "D";
    case 0x0111:
        return "d";
    case 0x0131:
        return "i";
    default:
        break;
    }
    // Compatibility decomposition turns accented Latin letters into their
    // base letter plus marks, ligatures into letters, and "…" into "...".
    const QString decomposed = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
    QByteArray result;
    for (const char32_t part : decomposed.toUcs4()) {
        // U+0151 decomposes into "o" and a combining accent; the letter is kept and the mark
        // dropped. One part that is neither Latin-1 nor a mark turns the whole character into "?",
        // not just that part.
        if (part >= 0x20 && part <= 0xFF)
            result += char(part);
        else if (QChar::category(part) != QChar::Mark_NonSpacing)
            return "?";
    }
    return result.isEmpty() ? QByteArray("?") : result;
}

} // namespace

TID3v1::TID3v1()
{
    ResetData();
}

bool TID3v1::ResetData()
{
    FExists = false;
    FVersionID = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    // 255 lies outside the genre table, so GenreName gives an empty name for it.
    FGenreID = 255;
    return true;
}

QString TID3v1::GenreName(int id)
{
    return id >= 0 && id < KGenreCount ? QString::fromLatin1(kGenres[id]) : QString();
}

QByteArray TID3v1::ToLatin1Field(const QString& text, int width)
{
    QByteArray result;
    // Composed first, so "e" followed by a combining accent stays one letter.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    for (const char32_t code : composed.toUcs4()) {
        QByteArray piece;
        // Control characters become blanks, so a line break inside a text still separates its
        // words.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            piece = " ";
        else if (code <= 0xFF)
            piece = QByteArray(1, char(code));
        else if (QChar::category(code) == QChar::Mark_NonSpacing)
            continue;
        else
            piece = Transliterate(code);
        // Stops at the first piece that does not fit, even if a later one would. With 28 of 30
        // bytes used, an ellipsis needs 3 and ends the text there.
        if (result.size() + piece.size() > width)
            break;
        result += piece;
    }
    // Trimmed after the cut, since the cut can fall just behind a blank.
    while (!result.isEmpty() && uint8_t(result.back()) <= ' ')
        result.chop(1);
    return result;
}

QString TID3v1::FitField(const QString& value, int width)
{
    // Converting back to QString makes the getters return just what a 30-byte or 4-byte field can
    // store, and the later toLatin1 in BuildTag loses nothing.
    return QString::fromLatin1(ToLatin1Field(TrimRight(value), width));
}

bool TID3v1::ReadFromFile(const QString& FileName)
{
    ResetData();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Too short to hold a tag, which counts as a successful read with Exists false.
    if (size < KTagSize)
        return true;
    if (!file.seek(size - KTagSize))
        return false;
    const QByteArray tag = file.read(KTagSize);
    if (tag.size() != KTagSize)
        return false;
    if (!tag.startsWith("TAG"))
        return true;

    FExists = true;
    FTitle = FieldText(tag, 3, 30);
    FArtist = FieldText(tag, 33, 30);
    FAlbum = FieldText(tag, 63, 30);
    FYear = FieldText(tag, 93, 4);
    const char b125 = tag.at(125);
    const char b126 = tag.at(126);
    // Version 1.1 takes the last two comment bytes for a separator and the track number. Bytes 0
    // and 7 mean track 7 and a 28-byte comment; 0 and 0 are padding of a 30-byte comment. The
    // second test accepts tags padded with blanks instead of NULs.
    if ((b125 == '\0' && b126 != '\0') || (b125 == ' ' && b126 != ' ')) {
        FVersionID = 2;
        FComment = FieldText(tag, 97, 28);
        FTrack = uint8_t(b126);
    } else {
        FVersionID = 1;
        FComment = FieldText(tag, 97, 30);
    }
    FGenreID = uint8_t(tag.at(127));
    return true;
}

QByteArray TID3v1::BuildTag() const
{
    // Zero-filled, so a field shorter than its width is already padded and the put calls copy just
    // the text. Each replaces as many bytes as it writes, which keeps the length at 128.
    QByteArray tag(KTagSize, '\0');
    auto put = [&tag](int offset, const QString& text, int width) {
        const QByteArray bytes = text.toLatin1().left(width);
        tag.replace(offset, bytes.size(), bytes);
    };
    tag.replace(0, 3, "TAG");
    put(3, FTitle, 30);
    put(33, FArtist, 30);
    put(63, FAlbum, 30);
    put(93, FYear, 4);
    // The layout follows the track, not FVersionID. With a track set, a comment of 30 characters
    // loses its last two to the separator and the number.
    if (FTrack != 0) {
        put(97, FComment, 28);
        tag[125] = '\0';
        tag[126] = char(FTrack);
    } else {
        put(97, FComment, 30);
    }
    tag[127] = char(FGenreID);
    return tag;
}

bool TID3v1::RemoveFromFile(const QString& FileName)
{
    QFile file(FileName);
    // ExistingOnly keeps a wrong name from creating an empty file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    const qint64 size = file.size();
    if (size < KTagSize || !file.seek(size - KTagSize) || !file.read(3).startsWith("TAG"))
        return true;
    // The tag is the last thing in the file, so shortening the file by 128 bytes removes it and
    // leaves the audio untouched.
    return file.resize(size - KTagSize);
}

bool TID3v1::SaveToFile(const QString& FileName)
{
    FLastError.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        FLastError = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    bool hadTag = false;
    if (size >= KTagSize && file.seek(size - KTagSize))
        hadTag = file.read(3).startsWith("TAG");
    // The old tag is overwritten in place rather than cut off first, so the
    // file is never left without one; a failed append is undone.
    const qint64 at = hadTag ? size - KTagSize : size;
    const QByteArray tag = BuildTag();
    const bool written = file.seek(at) && file.write(tag) == KTagSize && file.flush();
    if (!written) {
        FLastError = file.errorString();
        if (!hadTag)
            file.resize(size);
    }
    return written;
}
