// Artist and title read from a video's title as uploaders write them
// ("Artist - Title (Official Video)"), for songs whose source names no
// artist of its own. Where a guess could be wrong the title stays whole and
// the artist empty: a wrong artist in a tag is worse than none.
#pragma once

#include <QString>

struct TSongName
{
    QString Artist; // empty: not known
    QString Title;

    friend bool operator==(const TSongName&, const TSongName&) = default;
};

// Reads "Artist - Title" (hyphen, en or em dash with spaces around it),
// Artist "Title" and, where neither fits, "Artist: Title"; decorations such
// as "(Official Video)" or "[MV]" are dropped and a "feat." credit of the
// title joins the artist. An uploader whose name ends in " - Topic" is the
// artist of a title that is the song's title alone. Versions ("Title - Live
// at X"), names with a dash inside ("AC-DC") and titles with several dashes
// keep the title whole.
TSongName ReadSongTitle(const QString& title, const QString& uploader = QString());

// title without its decorations, otherwise untouched (the whole title when
// nothing else would remain).
QString WithoutDecorations(const QString& title);

// The song's name from a source that may know it: its track and artist
// fields (an extractor's "track" and "artist") win, the reading of the
// video's title fills in what they leave empty.
TSongName SongNameOf(const QString& track, const QString& trackArtist, const QString& title,
                     const QString& uploader);
