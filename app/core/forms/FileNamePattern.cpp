#include "FileNamePattern.h"

#include "AppText.h"
#include "KTUtils.h"

#include <QStringList>

namespace {

const QLatin1Char KSeparator('/');

// A pattern's part between two "/": literal texts and fields in turn.
struct TToken
{
    bool Field = false;
    QString Text; // the literal, or the field's name
};

// False for a brace left open or closed without opening.
bool Tokenize(const QString& part, QList<TToken>& tokens)
{
    tokens.clear();
    QString literal;
    qsizetype i = 0;
    // "{artist} - {title}" gives three tokens: the field artist, the text " - " and the field
    // title.
    while (i < part.size()) {
        const QChar c = part.at(i);
        if (c == QLatin1Char('}'))
            return false;
        if (c != QLatin1Char('{')) {
            literal += c;
            ++i;
            continue;
        }
        // The field ends at the first "}", so a second "{" becomes part of its name: "{a{b}" is a
        // field called "a{b", which Problem then refuses as unknown.
        const qsizetype close = part.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return false;
        // Empty texts are not stored, so two fields written side by side are neighbours in the
        // list and ExpandPart finds no joining text between them.
        if (!literal.isEmpty())
            tokens.append({false, literal});
        literal.clear();
        // Spaces and letter case do not count: "{ Title }" is the field title.
        tokens.append({true, part.mid(i + 1, close - i - 1).trimmed().toLower()});
        i = close + 1;
    }
    if (!literal.isEmpty())
        tokens.append({false, literal});
    return true;
}

// The date is the fall-through, so name must have passed Problem. A field added to FieldNames
// needs its own branch here, or it would expand to the date.
QString FieldValue(const QString& name, const TSongNameFields& fields)
{
    if (name == QLatin1String("title"))
        return fields.Title;
    if (name == QLatin1String("artist"))
        return fields.Artist;
    if (name == QLatin1String("album"))
        return fields.Album;
    if (name == QLatin1String("id"))
        return fields.Id;
    return fields.Date;
}

// One folder or file name: cleaned, not hidden, never "." or "..", within
// 255 bytes with the extension (which is the last part's alone).
QString SafePart(const QString& part, const QString& extension = QString())
{
    QString base = CleanFileName(part);
    // Dots and spaces are skipped together, so ". .Song" becomes "Song". A part made of nothing
    // else ends up empty and takes the "_" below.
    qsizetype skip = 0;
    while (skip < base.size() && (base.at(skip) == QLatin1Char('.') || base.at(skip).isSpace()))
        ++skip;
    base.remove(0, skip);
    if (base.isEmpty())
        base = QStringLiteral("_");
    return SafeFileName(base + extension);
}

// A part with its fields filled in (cleaned, or as they are); empty fields
// take a joining text along.
QString ExpandPart(const QList<TToken>& tokens, const TSongNameFields& fields, bool clean = true)
{
    // Texts to leave out are only marked while the loop runs. Removing them at once would shift
    // the indexes by which the later fields find their neighbours.
    QList<TToken> filled = tokens;
    QList<bool> drop(filled.size(), false);
    for (qsizetype i = 0; i < filled.size(); ++i) {
        if (!filled[i].Field)
            continue;
        const QString value = FieldValue(filled[i].Text, fields);
        // The value is cleaned before the test for emptiness, so one that cleaning leaves with
        // nothing counts as missing too.
        filled[i].Text = clean ? CleanFileName(value) : value.trimmed();
        if (!filled[i].Text.isEmpty())
            continue;
        // The text after it when a field follows that text, else the text
        // before it when a field comes before that: "{artist} - {title}"
        // with no artist is the title alone. A text that opens or closes the
        // part goes with it too: "{title} ({album})" is the title alone.
        const qsizetype last = filled.size() - 1;
        // "[{artist}] {title}" without an artist: the tokens are "[", artist, "] " and title, the
        // empty field is i = 1 and last is 3. The "] " at 2 is dropped, and the opening "[" at 0
        // with it, which leaves the title.
        if (i + 2 <= last && !filled[i + 1].Field && filled[i + 2].Field) {
            drop[i + 1] = true;
            if (i == 1 && !filled[0].Field)
                drop[0] = true;
        } else if (i >= 2 && !filled[i - 1].Field && filled[i - 2].Field) {
            // "{title} ({album})" without an album: the empty field is i = 2 and last is 3, so "
            // (" at 1 is dropped, and the closing ")" at 3 as well.
            drop[i - 1] = true;
            if (i + 1 == last && !filled[last].Field)
                drop[last] = true;
        }
    }
    QString result;
    for (qsizetype i = 0; i < filled.size(); ++i)
        if (!drop[i])
            result += filled[i].Text;
    return result.trimmed();
}

// "." between the separators names the folder it stands in: no folder of its own.
bool IsHere(const QString& part)
{
    return part.trimmed() == QLatin1String(".");
}

} // namespace

namespace FileNamePattern {

QString Default()
{
    return QStringLiteral("{artist}-{title}");
}

QStringList FieldNames()
{
    return {QStringLiteral("{title}"), QStringLiteral("{artist}"), QStringLiteral("{album}"),
            QStringLiteral("{id}"), QStringLiteral("{date}")};
}

QString Problem(const QString& pattern)
{
    if (pattern.trimmed().isEmpty())
        return AppText(QStringLiteral("Pattern.Empty"), QStringLiteral("The file name pattern is empty."));
    if (pattern.startsWith(KSeparator) || pattern.startsWith(QLatin1Char('~')))
        return AppText(
            QStringLiteral("Pattern.Absolute"),
            QStringLiteral("The file name must stay inside the save folder: no \"/\" at its start."));
    const QStringList parts = pattern.split(KSeparator);
    for (const QString& part : parts) {
        // Trimmed first, so ".." with spaces around it is refused as well.
        if (part.trimmed() == QLatin1String(".."))
            return AppText(QStringLiteral("Pattern.Parent"),
                           QStringLiteral("The file name must stay inside the save folder: no \"..\"."));
        QList<TToken> tokens;
        if (!Tokenize(part, tokens))
            return AppText(QStringLiteral("Pattern.Brace"),
                           QStringLiteral("A \"{\" or \"}\" has no partner."));
        for (const TToken& token : tokens)
            if (token.Field && !FieldNames().contains(QLatin1Char('{') + token.Text + QLatin1Char('}')))
                return FormatPlaceholders(AppText(QStringLiteral("Pattern.Unknown"),
                                                  QStringLiteral("Unknown field {{1}}; known are {2}.")),
                                          {token.Text, FieldNames().join(QStringLiteral(" "))});
    }
    // Only the last part must hold something. An empty part in the middle, as in "a//b", is
    // accepted here and left out by Expand, which gives "a/b".
    if (parts.last().trimmed().isEmpty())
        return AppText(QStringLiteral("Pattern.NoName"),
                       QStringLiteral("The file name pattern ends with a folder and names no file."));
    return QString();
}

QString Expand(const QString& pattern, const TSongNameFields& fields)
{
    if (!Problem(pattern).isEmpty())
        return QString();
    const QStringList parts = pattern.split(KSeparator);
    QStringList expanded;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!last && IsHere(parts.at(i)))
            continue;
        QList<TToken> tokens;
        Tokenize(parts.at(i), tokens);
        const QString text = ExpandPart(tokens, fields);
        // A folder of nothing (an album the song does not have) is left out;
        // the file always gets a name.
        if (text.isEmpty() && !last)
            continue;
        expanded << SafePart(text);
    }
    return expanded.join(KSeparator);
}

TPatternPath ExpandParts(const QString& pattern, const TSongNameFields& fields)
{
    TPatternPath path;
    if (!Problem(pattern).isEmpty())
        return path;
    const QStringList parts = pattern.split(KSeparator);
    QStringList folders;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (IsHere(parts.at(i)))
            continue;
        QList<TToken> tokens;
        Tokenize(parts.at(i), tokens);
        const QString text = ExpandPart(tokens, fields);
        if (!text.isEmpty())
            folders << SafePart(text);
    }
    QList<TToken> tokens;
    Tokenize(parts.last(), tokens);
    path.Folder = folders.join(KSeparator);
    path.Name = ExpandPart(tokens, fields, false);
    return path;
}

QString Preview(const QString& pattern, const QString& date)
{
    const QString problem = Problem(pattern);
    if (!problem.isEmpty())
        return problem;
    TSongNameFields fields;
    fields.Title = AppText(QStringLiteral("Pattern.SampleTitle"), QStringLiteral("Title"));
    fields.Artist = AppText(QStringLiteral("Pattern.SampleArtist"), QStringLiteral("Artist"));
    fields.Album = AppText(QStringLiteral("Pattern.SampleAlbum"), QStringLiteral("Album"));
    fields.Id = QStringLiteral("a1B2c3D4e5F");
    fields.Date = date;
    // The example takes the same way as a real name, Expand and then SafeRelativePath, so the user
    // sees the cleaning and the extension as well.
    return FormatPlaceholders(AppText(QStringLiteral("Pattern.Preview"), QStringLiteral("For example: {1}")),
                              {SafeRelativePath(Expand(pattern, fields), QStringLiteral(".mp3"))});
}

QString SafeRelativePath(const QString& path, const QString& extension)
{
    // Skipping empty parts drops a leading "/" too: "/a//b" is read as "a" and "b".
    QStringList parts = path.split(KSeparator, Qt::SkipEmptyParts);
    // Blank parts at the end are not taken for the name: "Band/ " names the file "Band".
    while (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    // A path of nothing still needs one part, because takeLast below must not be called on an
    // empty list.
    if (parts.isEmpty())
        parts << QString();
    QString name = parts.takeLast().trimmed();
    const bool hasExtension = name.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0;
    // The extension keeps the letter case it was typed in: "Song.MP3" with ".mp3" stays
    // "Song.MP3". It is cut off the name and handed to SafePart separately, so that it is not
    // doubled. An empty extension always matches and adds nothing.
    const QString ext = hasExtension ? name.right(extension.size()) : extension;
    if (hasExtension)
        name.chop(extension.size());
    QStringList safe;
    // A ".." is not refused here as it is in Problem; SafePart strips its dots instead.
    for (const QString& part : std::as_const(parts))
        if (!part.trimmed().isEmpty())
            safe << SafePart(part);
    safe << SafePart(name, ext);
    return safe.join(KSeparator);
}

} // namespace FileNamePattern
