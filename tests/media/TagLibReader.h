// What TagLib, the independent reader, finds in a file's tags.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TTagLibView
{
    bool HasV1 = false;
    bool HasV2 = false;
    int V2Major = 0;
    QString V1Title, V1Artist, V1Album, V1Year, V1Comment;
    unsigned V1Track = 0;
    QString V1Genre;
    QString V2Title, V2Artist, V2Album, V2Year, V2Genre, V2Comment;
    unsigned V2Track = 0;
    QString V2TrackText; // the "TRCK" frame as written ("3/12")
    QStringList V2FrameIds;
    // The user text frames ("TXXX") as "description=text", in the tag's order.
    QStringList V2UserTexts;
    // Text encoding (TagLib's numbering: 0 Latin-1, 1 UTF-16) of each text frame, by id.
    QStringList V2Encodings;
    // The "APIC" frames: their count, and the first one's picture type
    // (3 = front cover), MIME type and bytes.
    int V2Pictures = 0;
    int V2PictureType = -1;
    QString V2PictureMime;
    QByteArray V2Picture;
};

TTagLibView ReadWithTagLib(const QString& path);
// TagLib's own ID3v1 genre name.
QString TagLibGenre(int id);
// Writes an ID3v2 tag of the given major version with TagLib (3 or 4).
bool WriteWithTagLib(const QString& path, int version, const QString& title, const QString& artist,
                     const QString& comment, unsigned track);
