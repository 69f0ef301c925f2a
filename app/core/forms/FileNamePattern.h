// File-name patterns: how a song's file is named inside its save folder, from
// its title, artist, album, id and date ("{artist}-{title}"). A "/" in the
// pattern makes folders inside the save folder; nothing a pattern or a title
// holds leads out of it.
#pragma once

#include <QString>

// What a pattern's fields stand for; Date is the day the song is saved.
struct TSongNameFields
{
    QString Title;
    QString Artist;
    QString Album;
    QString Id;
    QString Date;
};

namespace FileNamePattern {

// The name the dialog has always given: artist and title, or the title alone.
QString Default();
// The fields a pattern may name, as they are written: "{title}", ...
QStringList FieldNames();

// Why a pattern cannot be used, as the user reads it; empty when it can. An
// empty pattern, an absolute one, a ".." folder, a field of an unknown name
// or a brace left open are refused.
QString Problem(const QString& pattern);

// The song's path inside the save folder, without extension ("Band/Song").
// A field's value loses the characters a file name cannot hold ("/" among
// them, so a title never makes a folder); a field without a value takes the
// text that joins it to the next field (or the previous one) with it, and a
// folder left without a name is dropped. Each part is a safe file name:
// never hidden, ".." or empty, at most 255 bytes. Empty for a pattern with
// a Problem.
QString Expand(const QString& pattern, const TSongNameFields& fields);

// What the pattern makes of an example song ("Artist-Title.mp3"), or why it
// cannot be used: the line under the pattern's field. date is the example's.
QString Preview(const QString& pattern, const QString& date);

// Expand in two halves: the folders (safe, joined with "/", empty when the
// pattern names none) and the file name with the fields' values as they are
// (cleaning it is the caller's, as for a name the user types).
struct TPatternPath
{
    QString Folder;
    QString Name;
};
TPatternPath ExpandParts(const QString& pattern, const TSongNameFields& fields);

// A path typed or expanded, made safe to join to the save folder: each part
// as Expand makes it, leading and empty parts dropped, extension appended to
// the last part unless it ends with it (letter case ignored) and kept within
// the 255 bytes.
QString SafeRelativePath(const QString& path, const QString& extension);

} // namespace FileNamePattern
