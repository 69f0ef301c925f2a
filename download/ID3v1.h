// TID3v1: the 128-byte ID3v1/ID3v1.1 tag at the end of an MP3 file. Texts are
// ISO-8859-1; what does not fit is transliterated or replaced by "?".
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TID3v1
{
public:
    static constexpr int KTagSize = 128;
    static constexpr int KGenreCount = 148;

    TID3v1();

    bool ResetData();
    // True when the file could be read, whether or not it holds a tag.
    bool ReadFromFile(const QString& FileName);
    // True when the file holds no tag afterwards.
    bool RemoveFromFile(const QString& FileName);
    bool SaveToFile(const QString& FileName);
    // Why the last SaveToFile failed, in the system's words; empty after one
    // that succeeded.
    QString LastError() const { return FLastError; }

    bool Exists() const { return FExists; }
    uint8_t VersionID() const { return FVersionID; }
    QString Title() const { return FTitle; }
    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    QString Year() const { return FYear; }
    QString Comment() const { return FComment; }
    uint8_t Track() const { return FTrack; }
    uint8_t GenreID() const { return FGenreID; }
    QString Genre() const { return GenreName(FGenreID); }

    void SetTitle(const QString& value) { FTitle = FitField(value, 30); }
    void SetArtist(const QString& value) { FArtist = FitField(value, 30); }
    void SetAlbum(const QString& value) { FAlbum = FitField(value, 30); }
    void SetYear(const QString& value) { FYear = FitField(value, 4); }
    void SetComment(const QString& value) { FComment = FitField(value, 30); }
    void SetTrack(uint8_t value) { FTrack = value; }
    void SetGenreID(uint8_t value) { FGenreID = value; }

    // Name of a genre number of the customary list, empty outside it.
    static QString GenreName(int id);
    // text as at most width ISO-8859-1 bytes, trailing blanks removed: Latin
    // letters lose their accents, typographic marks become their plain
    // forms, other characters "?". Never cuts a transliteration in half.
    static QByteArray ToLatin1Field(const QString& text, int width);

private:
    static QString FitField(const QString& value, int width);
    QByteArray BuildTag() const;

    QString FLastError;

    bool FExists = false;
    uint8_t FVersionID = 1;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    QString FYear;
    QString FComment;
    uint8_t FTrack = 0;
    uint8_t FGenreID = 255;
};
