// The setting keys read below the download engine: name, type, reader.
#pragma once

#include <QString>

namespace FetchKey {

inline const QString SearchKeyURL =
    QStringLiteral("SearchKeyURL"); // string, arrives by update: TCurrentInfo::GetMDInfo
inline const QString DownloadURL = QStringLiteral("DownloadURL"); // string: TCurrentInfo::GetMDInfo

} // namespace FetchKey
