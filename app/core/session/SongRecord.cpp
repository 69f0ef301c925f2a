#include "SongRecord.h"

#include "KTUtils.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

TSongRecord TSongRecord::FromComment(const TNameValueList& lines)
{
    const auto number = [&lines](const QString& name, int otherwise) {
        return StrToIntDefault(lines.Value(name), otherwise);
    };
    TSongRecord record;
    TUrlInfo& s = record.Song;
    s.Action = EURLACTION(number(SongKey::Action, 0));
    s.Id = lines.Value(SongKey::Id);
    s.SC_Key = lines.Value(SongKey::ScKey);
    s.Title = lines.Value(SongKey::Title);
    s.Long = number(SongKey::Long, 0);
    s.SavePath = lines.Value(SongKey::SavePath);
    s.Page = number(SongKey::Page, 0);
    s.ConvertType = lines.Value(SongKey::ConvertType);
    s.Popularity = lines.Value(SongKey::Popularity);
    s.PId = number(SongKey::PId, 0);
    s.TempPath = lines.Value(SongKey::TempPath);
    s.Artist = lines.Value(SongKey::Artist);
    s.Album = lines.Value(SongKey::Album);
    s.Bitrate = number(SongKey::Bitrate, KDefaultBitrate);
    s.Year = lines.Value(SongKey::Year);
    s.Track = std::max(number(SongKey::Track, 0), 0);
    s.TrackCount = std::max(number(SongKey::TrackCount, 0), 0);
    record.Thumbnail = lines.Value(SongKey::Thumbnail);
    record.LengthLimit = qMax(0, number(SongKey::LengthLimit, 0));
    record.SplitChapters = lines.Value(SongKey::SplitChapters) == QLatin1String("1");
    record.Chapters = Chapters::FromText(lines.Value(SongKey::Chapters));
    record.SourceChapters = Chapters::FromText(lines.Value(SongKey::SourceChapters));
    for (const QJsonValue& name : QJsonDocument::fromJson(lines.Value(SongKey::Tracks).toUtf8()).array()) {
        const QString track = name.toString();
        if (track.endsWith(QLatin1String(".mp3")) && !track.contains(QLatin1Char('/')) &&
            !track.startsWith(QLatin1Char('.')) && !track.contains(QChar(0)))
            record.Tracks.append(track);
    }
    record.SourceArtist = lines.Value(SongKey::SourceArtist);
    record.SourceAlbum = lines.Value(SongKey::SourceAlbum);
    record.SourceYear = lines.Value(SongKey::SourceYear);
    return record;
}

TNameValueList TSongRecord::ToComment() const
{
    TNameValueList lines;
    lines.SetValue(SongKey::Action, QString::number(int(Song.Action)));
    lines.SetValue(SongKey::Id, Song.Id);
    lines.SetValue(SongKey::ScKey, Song.SC_Key);
    lines.SetValue(SongKey::Title, Song.Title);
    lines.SetValue(SongKey::Long, QString::number(Song.Long));
    lines.SetValue(SongKey::SavePath, Song.SavePath);
    lines.SetValue(SongKey::Page, QString::number(Song.Page));
    lines.SetValue(SongKey::ConvertType, Song.ConvertType);
    lines.SetValue(SongKey::Popularity, Song.Popularity);
    lines.SetValue(SongKey::PId, QString::number(Song.PId));
    lines.SetValue(SongKey::TempPath, Song.TempPath);
    lines.SetValue(SongKey::Artist, Song.Artist);
    lines.SetValue(SongKey::Album, Song.Album);
    lines.SetValue(SongKey::Bitrate, QString::number(Song.Bitrate));
    // Lists written before these lines existed read the same without them.
    if (!Song.Year.isEmpty())
        lines.SetValue(SongKey::Year, Song.Year);
    if (Song.Track > 0) {
        lines.SetValue(SongKey::Track, QString::number(Song.Track));
        lines.SetValue(SongKey::TrackCount, QString::number(Song.TrackCount));
    }
    if (!Thumbnail.isEmpty())
        lines.SetValue(SongKey::Thumbnail, Thumbnail);
    if (LengthLimit > 0)
        lines.SetValue(SongKey::LengthLimit, QString::number(LengthLimit));
    if (SplitChapters)
        lines.SetValue(SongKey::SplitChapters, QStringLiteral("1"));
    if (!Chapters.isEmpty())
        lines.SetValue(SongKey::Chapters, Chapters::ToText(Chapters));
    if (!SourceChapters.isEmpty())
        lines.SetValue(SongKey::SourceChapters, Chapters::ToText(SourceChapters));
    if (!Tracks.isEmpty())
        lines.SetValue(SongKey::Tracks,
                       QString::fromUtf8(
                           QJsonDocument(QJsonArray::fromStringList(Tracks)).toJson(QJsonDocument::Compact)));
    for (const auto& [key, value] :
         {std::pair{SongKey::SourceArtist, SourceArtist}, std::pair{SongKey::SourceAlbum, SourceAlbum},
          std::pair{SongKey::SourceYear, SourceYear}}) {
        if (!value.isEmpty())
            lines.SetValue(key, value);
    }
    return lines;
}
