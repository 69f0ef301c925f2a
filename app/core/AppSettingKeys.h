// The front ends' setting keys (the user's choices): name, type, reader.
#pragma once

#include <QString>

namespace AppKey {

inline const QString MusicSaveTo = QStringLiteral("MusicSaveTo"); // string, a folder: TPrepareDownloadModel
inline const QString MusicBitrate =
    QStringLiteral("MusicBitrate"); // integer, index into the bit rates: TPrepareDownloadModel
inline const QString TemporaryDir = QStringLiteral("TemporaryDir"); // string, a folder: the download hand-off
inline const QString MaxTasks =
    QStringLiteral("Settings.MaxTasks"); // integer: the download session's scheduler

} // namespace AppKey
