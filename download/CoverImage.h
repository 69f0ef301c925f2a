// The picture step of cover art: a video's thumbnail, as the site sends it,
// becomes the JPEG that goes into the song's tag. The only unit of the
// download side that needs QtGui, kept apart so the engine does not.
#pragma once

#include <QByteArray>
#include <QString>

// Thumbnails larger than this are refused before they are decoded.
inline constexpr qint64 KMaxThumbnailBytes = 4 * 1024 * 1024;
inline constexpr int KMaxThumbnailSide = 4096;

// JPEG bytes of the picture in data, cut to a square from its centre when
// square is set. Empty when data is no readable picture; why then says so.
QByteArray MakeCoverJpeg(const QByteArray& data, bool square, QString* why = nullptr);
