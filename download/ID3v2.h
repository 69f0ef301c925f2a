// TID3v2: the ID3v2 tag at the start of an MP3 file. Reads text frames of
// version 2.3 tags; writes a version 2.3.0 tag without padding, ISO-8859-1
// text where it fits and UTF-16 with a byte-order mark where it does not.
// A front cover ("APIC", picture type 3) and user text frames ("TXXX") are
// read and written back, so that tagging a file again keeps them. Saving and
// removing rebuild the file through an exclusive temporary beside it
// ("FileName.tw<pid>-<hex>~") and a rename.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

class TID3v2
{
public:
    static constexpr int KHeaderSize = 10;
    // Data read of one frame; the rest of a longer frame is skipped.
    static constexpr int KMaxFrameRead = 500;

    TID3v2();

    bool ResetData();
    // True when the file could be read, whether or not it holds a tag.
    bool ReadFromFile(const QString& FileName);
    bool RemoveFromFile(const QString& FileName);
    bool SaveToFile(const QString& FileName);
    // Why the last RemoveFromFile or SaveToFile failed, in the system's words
    // ("No space left on device"); empty after one that succeeded.
    QString LastError() const { return FLastError; }

    bool Exists() const { return FExists; }
    uint8_t VersionID() const { return FVersionID; }
    int Size() const { return FSize; }
    QString Title() const { return FTitle; }
    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    QString Year() const { return FYear; }
    QString Genre() const { return FGenre; }
    QString Comment() const { return FComment; }
    uint8_t Track() const { return FTrack; }
    // The number of tracks the track is one of ("n/N"), 0 when not given.
    uint8_t TrackTotal() const { return FTrackTotal; }
    // The front cover's picture bytes and their type ("image/jpeg"); empty
    // when the tag has none.
    QByteArray Picture() const { return FPicture; }
    QString PictureMime() const { return FPictureMime; }
    // The text of the user text frame ("TXXX") with this description (any
    // case), empty when there is none.
    QString UserText(const QString& description) const;
    // Sets the frame's text, replacing one of the same description; an
    // empty text removes it.
    void SetUserText(const QString& description, const QString& text);
    // Every user text frame, description and text, in the tag's order.
    QList<QPair<QString, QString>> UserTexts() const { return FUserTexts; }

    void SetTitle(const QString& value) { FTitle = TagText(value); }
    void SetArtist(const QString& value) { FArtist = TagText(value); }
    void SetAlbum(const QString& value) { FAlbum = TagText(value); }
    void SetYear(const QString& value) { FYear = TagText(value); }
    void SetGenre(const QString& value) { FGenre = TagText(value); }
    void SetComment(const QString& value) { FComment = TagText(value); }
    void SetTrack(uint8_t value) { FTrack = value; }
    void SetTrackTotal(uint8_t value) { FTrackTotal = value; }
    // An empty picture removes the cover. A picture beyond KMaxPicture is
    // left out of the tag rather than making the tag unwritable.
    void SetPicture(const QByteArray& picture, const QString& mime = QStringLiteral("image/jpeg"))
    {
        FPicture = picture;
        FPictureMime = picture.isEmpty() ? QString() : mime;
    }
    static constexpr qint64 KMaxPicture = 16 * 1024 * 1024;

    // The tag SaveToFile writes, header included; empty when it would not
    // fit the format's size field.
    QByteArray BuildTag() const;

private:
    // Control characters as spaces, trailing blanks cut.
    static QString TagText(const QString& text);
    bool Rebuild(const QString& FileName, const QByteArray& tag, bool removing) const;

    mutable QString FLastError;
    bool FExists = false;
    uint8_t FVersionID = 0;
    int FSize = 0;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    QString FYear;
    QString FGenre;
    QString FComment;
    uint8_t FTrack = 0;
    uint8_t FTrackTotal = 0;
    QByteArray FPicture;
    QString FPictureMime;
    QList<QPair<QString, QString>> FUserTexts;
};
