// The chapters a media file carries itself (an MP4's, a Matroska or WebM
// file's, an MP3's CHAP frames), as libavformat reads them.
#pragma once

#include "Chapters.h"

// The file's chapters, normalized (Chapters::Normalized) to the file's
// duration; empty when it has fewer than two or cannot be opened.
TChapterList ReadMediaChapters(const QString& fileName);

// The first sample of each of chapters at rate samples a second: what the
// converter cuts at (the first is always 0).
std::vector<int64_t> ChapterCuts(const TChapterList& chapters, int rate);
