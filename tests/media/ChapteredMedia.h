// Media files that carry chapters of their own, made at test time with the
// ffmpeg tool (apart from MediaFixtures.h, whose names the GUI tests have too).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace MediaFixtures {

// seconds of noise with the given chapters (start in seconds, title), from an
// ffmetadata file written beside path: ".m4a" AAC in MP4, its index after
// the media data as an encoder leaves it or, with indexFirst, before them;
// ".webm" Opus in WebM. Large enough (bitrate) that a look at its first
// mebibyte does not see the whole file.
bool MakeChaptered(const QString& path, double seconds, const QList<QPair<double, QString>>& chapters,
                   bool indexFirst = false, QString* error = nullptr);
} // namespace MediaFixtures
