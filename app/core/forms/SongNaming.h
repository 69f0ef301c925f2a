// A song handed to a download named as the song it is: the artist and title
// its list row gives (the extractor's fields or the reading of the video's
// title), its album and year. QtCore only.
#pragma once

#include "ExtractorPages.h"
#include "uMDDef.h"

#include <QString>

class TNameValueList;

// The title as a page's Download link carries it after parsing, such that
// DecodeSongTitle gives back exactly text.
QString LinkTitleOfText(const QString& text);

// The song of a Download link: its row of the result list when the row is the
// link's song and names it, else the reading of the link's title.
TListedSong SongOfLink(const TNameValueList* results, const TUrlInfo& info);

// Sets artist, title (in the link's form), album and year of info from song;
// a song without a title leaves info's.
void NameSong(TUrlInfo& info, const TListedSong& song);
