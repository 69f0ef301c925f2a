#include "SongNaming.h"

#include "KTStrings.h"
#include "KTUtils.h"
#include "PrepareDownloadModel.h"
#include "SongTitle.h"

QString LinkTitleOfText(const QString& text)
{
    // The dialog decodes a link's title twice over (percent, then HTML); an
    // escaped "&" is all the second step can change.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    return PercentEncode(escaped);
}

TListedSong SongOfLink(const TNameValueList* results, const TUrlInfo& info)
{
    const QString n = QString::number(info.PId);
    if (results && !info.Id.isEmpty() && results->Value(QLatin1String("ID") + n) == info.Id) {
        const TListedSong listed = ListedSongOf(*results, info.PId);
        if (!listed.Title.isEmpty())
            return listed;
    }
    // The title as the dialog shows it: the site's markup gone, its entities decoded.
    const TSongName read = ReadSongTitle(DecodeSongTitle(info.Title));
    TListedSong song;
    song.Artist = read.Artist;
    song.Title = read.Title;
    return song;
}

void NameSong(TUrlInfo& info, const TListedSong& song)
{
    if (song.Title.isEmpty())
        return;
    info.Title = LinkTitleOfText(song.Title);
    info.Artist = song.Artist;
    info.Album = song.Album;
    info.Year = song.Year;
}
