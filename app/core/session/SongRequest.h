// TSongRequest: what the user asked a song to be saved as, handed to the
// session by the dialog or the command-line tool. The five bit-rate choices
// and their stored indexes live here, beside the value that carries them.
#pragma once

#include "Chapters.h"

#include <QByteArray>
#include <QString>

struct TSongRequest
{
    QString Title;
    QString Artist;
    QString Album;
    QString Year;       // empty: none
    int Track = 0;      // the place in a list downloaded at once, 1-based; 0: none
    int TrackCount = 0; // the list's length
    // The wished-for target; the hand-off makes it unique on disk and among the tasks.
    QString SavePath;
    // kbit/s, KBitrateBestVbr for "best (VBR)"; -1 keeps the song's own.
    int Bitrate = -1;
    // Seconds to keep of the song (the tool's --length); 0 keeps it whole.
    int LengthLimit = 0;
    // The cover picture (JPEG) the dialog has already fetched; empty: the
    // session fetches the thumbnail itself.
    QByteArray Cover;
    // Cut into one track per chapter: those named here, else those the
    // extractor's answer or the media file lists when it is downloaded.
    bool SplitChapters = false;
    TChapterList Chapters;
};

// 64, 128, 192 or 320 for the indexes 0 to 3; KBitrateBestVbr (0) for 4 and
// for any other index.
int BitrateFromIndex(int index);
// The index of one of the five bit rates (0: best VBR); -1 for any other value.
int IndexFromBitrate(int bitrate);
// Whether index is one of the five choices.
bool IsBitrateIndex(int index);
