// The setting keys read below the download engine: name, type, reader.
#pragma once

#include <QString>

namespace FetchKey {

inline const QString SearchKeyURL =
    QStringLiteral("SearchKeyURL"); // string, arrives by update: TCurrentInfo::GetMDInfo
inline const QString DownloadURL = QStringLiteral("DownloadURL"); // string: TCurrentInfo::GetMDInfo

// The external extractor: the program (a name on PATH or a full path; yt-dlp
// when empty) and how long one run may take in seconds (60 when absent).
inline const QString ExtractorCommand = QStringLiteral("Extractor.Command");     // string: TExtractorProcess
inline const QString ExtractorTimeLimit = QStringLiteral("Extractor.TimeLimit"); // integer: TExtractorProcess
// The browser whose cookies the extractor may use for the site: "NAME" or
// "NAME:PROFILE" (firefox, chromium, chrome, brave, vivaldi, opera, edge);
// empty: none. The user's own setting; never a cookie itself.
inline const QString ExtractorCookiesFromBrowser = QStringLiteral("Extractor.CookiesFromBrowser"); // string

} // namespace FetchKey
