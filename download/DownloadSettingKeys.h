// The download engine's setting keys (the stream address resolver's site
// description, shipped in "const.dat"): name, type, reader.
#pragma once

#include <QString>

namespace DownloadKey {

inline const QString WatchURL = QStringLiteral("WatchURL");     // string: TYoutubeFLVGet
inline const QString GetInfoURL = QStringLiteral("GetInfoURL"); // string: TYoutubeFLVGet
inline const QString GetMethod =
    QStringLiteral("GetMethod"); // integer (TYoutubeFLVGetMethod): TYoutubeFLVGet
inline const QString WatchPattern = QStringLiteral("WatchPattern");     // string (regex): TYoutubeFLVGet
inline const QString WatchPattern2 = QStringLiteral("WatchPattern2");   // string (regex): TYoutubeFLVGet
inline const QString FLVSplitStr = QStringLiteral("FLVSplitStr");       // string: TYoutubeFLVGet
inline const QString FLVNeedDecode = QStringLiteral("FLVNeedDecode");   // bool: TYoutubeFLVGet
inline const QString FLVGetVideoURI = QStringLiteral("FLVGetVideoURI"); // string: TYoutubeFLVGet
inline const QString FLVURLFormat = QStringLiteral("FLVURLFormat");     // string: TYoutubeFLVGet

} // namespace DownloadKey
