// The setting keys read below the download engine: name, type, reader.
#pragma once

#include "KTSettingKey.h"

#include <QString>

namespace FetchKey {

inline const QString SearchKeyURL =
    QStringLiteral("SearchKeyURL"); // string, arrives by update: TCurrentInfo::GetMDInfo
inline const QString DownloadURL = QStringLiteral("DownloadURL"); // string: TCurrentInfo::GetMDInfo

// The external extractor: the program (a name on PATH or a full path; yt-dlp
// when empty) and how long one run may take in seconds (up to an hour).
inline const QString ExtractorCommand = QStringLiteral("Extractor.Command");     // string: TExtractorProcess
inline constexpr TSettingKey<int> ExtractorTimeLimit{"Extractor.TimeLimit", 60}; // TExtractorProcess
// How many runs resolve queued songs' addresses ahead of their downloads (1 to 8).
inline constexpr TSettingKey<int> ExtractorParallel{"Extractor.Parallel", 2}; // TExtractorProcess
// The browser whose cookies the extractor may use for the site: "NAME" or
// "NAME:PROFILE" (firefox, chromium, chrome, brave, vivaldi, opera, edge);
// empty: none. The user's own setting; never a cookie itself.
inline const QString ExtractorCookiesFromBrowser = QStringLiteral("Extractor.CookiesFromBrowser"); // string
// The extractors a site's own pages need ("generic", or a comma list of the
// extractor's names), with the site's address (scheme, host and port): runs
// whose addresses all lie there try only those, instead of matching each
// address against every extractor the program knows. Empty: all of them.
inline const QString ExtractorSiteAddress = QStringLiteral("Extractor.SiteAddress");       // string
inline const QString ExtractorSiteExtractors = QStringLiteral("Extractor.SiteExtractors"); // string

// Keeping the extractor current. The minimum version the site needs (const.dat;
// an update answer may raise it, never below the shipped value); where its
// releases come from and the armored key their checksums are signed with (a
// file name relative to the shipped data folder, or a full path); where the
// JavaScript runtime's releases come from. None of these but the minimum may
// come from a remote answer.
inline const QString ExtractorMinVersion = QStringLiteral("Extractor.MinVersion"); // string: ExtractorSetup
inline const QString ExtractorReleaseURL =
    QStringLiteral("Extractor.ReleaseURL"); // string: TExtractorInstaller
inline const QString ExtractorReleaseKey =
    QStringLiteral("Extractor.ReleaseKey"); // string: TExtractorInstaller
inline const QString ExtractorRuntimeURL =
    QStringLiteral("Extractor.RuntimeURL"); // string: TExtractorInstaller

} // namespace FetchKey
