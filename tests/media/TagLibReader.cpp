#include "TagLibReader.h"

#include <QFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {
QString ToQ(const TagLib::String& text)
{
    // Without true, toCString gives Latin-1 and letters beyond it are lost.
    return QString::fromUtf8(text.toCString(true));
}
TagLib::String ToT(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}
} // namespace

TTagLibView ReadWithTagLib(const QString& path)
{
    TTagLibView view;
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    if (file.hasID3v1Tag()) {
        TagLib::ID3v1::Tag* tag = file.ID3v1Tag();
        view.HasV1 = true;
        view.V1Title = ToQ(tag->title());
        view.V1Artist = ToQ(tag->artist());
        view.V1Album = ToQ(tag->album());
        view.V1Year = tag->year() ? QString::number(tag->year()) : QString();
        view.V1Comment = ToQ(tag->comment());
        view.V1Track = tag->track();
        view.V1Genre = ToQ(tag->genre());
    }
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        view.HasV2 = true;
        view.V2Major = int(tag->header()->majorVersion());
        view.V2Title = ToQ(tag->title());
        view.V2Artist = ToQ(tag->artist());
        view.V2Album = ToQ(tag->album());
        view.V2Year = tag->year() ? QString::number(tag->year()) : QString();
        view.V2Genre = ToQ(tag->genre());
        view.V2Comment = ToQ(tag->comment());
        view.V2Track = tag->track();
        if (const TagLib::ID3v2::FrameList trck = tag->frameList("TRCK"); !trck.isEmpty())
            view.V2TrackText = ToQ(trck.front()->toString());
        for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
            const QString id = QString::fromLatin1(frame->frameID().data(), int(frame->frameID().size()));
            view.V2FrameIds << id;
            if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
                const TagLib::StringList fields = user->fieldList();
                view.V2UserTexts << ToQ(user->description()) + QLatin1Char('=') +
                                        (fields.size() > 1 ? ToQ(fields[1]) : QString());
            }
            if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame))
                view.V2Encodings << id + QLatin1Char('=') + QString::number(int(text->textEncoding()));
            else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
                view.V2Encodings << id + QLatin1Char('=') + QString::number(int(comment->textEncoding()));
            else if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
                if (view.V2Pictures++ == 0) {
                    view.V2PictureType = int(picture->type());
                    view.V2PictureMime = ToQ(picture->mimeType());
                    view.V2Picture = QByteArray(picture->picture().data(), int(picture->picture().size()));
                }
            }
        }
    }
    return view;
}

QString TagLibGenre(int id)
{
    // TagLib returns an empty string for a number outside its genre list.
    return ToQ(TagLib::ID3v1::genre(id));
}

bool WriteWithTagLib(const QString& path, int version, const QString& title, const QString& artist,
                     const QString& comment, unsigned track)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    // With true the tag is created when the file has none, so the pointer can be used at once.
    // Frames of an existing tag that are not set below stay in it.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setTitle(ToT(title));
    tag->setArtist(ToT(artist));
    tag->setComment(ToT(comment));
    tag->setTrack(track);
    // StripNone keeps the file's other kinds of tag. A version other than 3 is written as ID3v2.4.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                     version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}
