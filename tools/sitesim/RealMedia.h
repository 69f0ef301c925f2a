// The media service in the shape of the real video site's, for the stand-in
// extractor's answers (tests/support/standin-extractor.py):
//
//   /rs/videoplayback?id=ID&itag=N&expire=T&chunk=C[&avail=T]
//
// answers like the ordinary media (ranges, validators, the /admin/media
// switches) with the real site's habits: the request must carry the header
// "X-Media-Client: WEB" and the song's cookie "RSPASS" (403 without), the
// address is refused (403) after "expire" and before "avail" (Unix seconds),
// and an answer stops after C bytes, so that only range requests of at most
// C bytes get all they ask for.
//
//   /admin/media?botcheck=1   the site's pages (watch, results, song pages,
//                             feeds) answer with a bot check instead; a
//                             request with a LOGIN_INFO cookie passes
//   /admin/media?botcheck=0   the pages answer again (also reset=1)
#pragma once

#include "Catalogue.h"

#include <httplib.h>

#include <atomic>
#include <string>

class TMediaRanges;

class TRealMedia
{
public:
    // The cookie value the media service wants for the song.
    static std::string CookieValue(const std::string& songId);

    // Applies the bot-check switch of an /admin/media request; "" when it had none.
    std::string Configure(const httplib::Request& request);
    // True when the request is to get the bot-check page instead of the site's page.
    bool BotCheck(const httplib::Request& request) const;
    static std::string BotCheckPage();

    // Answers /rs/videoplayback.
    void Send(const httplib::Request& request, httplib::Response& response, TMediaRanges& ranges,
              const std::string& filePath, const std::string& contentType, const TSong& song) const;

    // What the request log adds about a media request: its range, the names of
    // the headers it carried and whether the cookie matched (never its value).
    static std::string LogDetail(const httplib::Request& request);

private:
    std::atomic<bool> FBotCheck{false};
};
