// Where the tracks of a song cut at its chapters are saved: a folder named
// as the song would have been, holding "01 - Title.mp3" per chapter and a
// playlist of them named after the folder.
#pragma once

#include "Chapters.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ChapterTracks {

// The album's folder for a song that would have been saved to savePath:
// the same name without ".mp3"; when that name is taken on disk or inUse
// says another task saves into it, " (1)", " (2)"... after it, so that two
// albums never share a folder.
QString AlbumFolder(const QString& savePath, const std::function<bool(const QString&)>& inUse = {});
// The tracks' file names in their order: the track number, as wide as the
// last one's (two digits at least), " - " and the chapter's title as a safe
// file name.
QStringList TrackFileNames(const TChapterList& chapters);
// The album's playlist: "<folder>/<folder's name>.m3u8".
QString PlaylistFile(const QString& albumFolder);

} // namespace ChapterTracks
