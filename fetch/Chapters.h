// A video's chapters: where each part of one long upload (an album, a set)
// starts and what it is called, as the extractor's answer or the media file
// itself lists them, and what the program makes of such a list before it
// cuts the sound into one track per chapter.
#pragma once

#include <QList>
#include <QString>

struct TChapter
{
    double Start = 0; // seconds from the sound's start
    double End = 0;   // seconds; 0 when not given (the next chapter's start)
    QString Title;

    friend bool operator==(const TChapter&, const TChapter&) = default;
};

using TChapterList = QList<TChapter>;

namespace Chapters {

// More tracks than a track number tag can count are not made.
inline constexpr int KMaxChapters = 255;

// The list as tracks can be cut from it: chapters with a start that is no
// number, negative, or (when duration is known, > 0) not before the end are
// dropped; the rest in order of their starts, one per start; the first starts
// at 0 (what comes before it belongs to it), a start less than a millisecond
// after the one before is dropped, each ends where the next starts
// and the last at duration (or its own end). Titles are one plain line,
// "Track N" when empty. Fewer than two chapters, or more than KMaxChapters,
// give an empty list: nothing to split.
TChapterList Normalized(const TChapterList& chapters, double duration = 0);

// One line of text for a task's comment (JSON), and back; a text that is
// not such a list gives an empty one. What is read back is normalized again:
// a list file is trusted no more than an answer.
QString ToText(const TChapterList& chapters);
TChapterList FromText(const QString& text);

// "1:02:03" or "2:03", for the dialog's list and the tool's lines.
QString TimeText(double seconds);

} // namespace Chapters
