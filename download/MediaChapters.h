// The chapters a media file carries itself (an MP4's, a Matroska or WebM
// file's, an MP3's CHAP frames), as libavformat reads them.
#pragma once

#include "Chapters.h"

#include <QByteArray>
#include <QList>

// The file's chapters, normalized (Chapters::Normalized) to the file's
// duration; empty when it has fewer than two or cannot be opened.
TChapterList ReadMediaChapters(const QString& fileName);

// Some bytes of a media file seen from afar: At is where Bytes start in it.
struct TMediaPiece
{
    qint64 At = 0;
    QByteArray Bytes;
};

// The chapters of a file of length total of which only pieces are known (its
// start, and for some files a piece nearer the end), as above. A reader that
// reaches for bytes outside the pieces finds the file ending there, so garbage
// or a file cut short gives no chapters, never a crash.
TChapterList ReadMediaChapters(const QList<TMediaPiece>& pieces, qint64 total);

// The bytes an MP4 file's index ("moov") needs beyond head, its first bytes,
// in a file of length total: from First to Last (both counted). First is -1
// when head holds the whole index, or shows no MP4 or no sound way to it.
// The walk over the top boxes tells where the index begins when the media
// data come first; its end is then the file's, at most maxBytes on.
struct TByteSpan
{
    qint64 First = -1;
    qint64 Last = -1;
};
TByteSpan Mp4IndexBeyond(const QByteArray& head, qint64 total, qint64 maxBytes);

// The first sample of each of chapters at rate samples a second: what the
// converter cuts at (the first is always 0).
std::vector<int64_t> ChapterCuts(const TChapterList& chapters, int rate);
