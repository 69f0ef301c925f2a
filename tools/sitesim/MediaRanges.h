// The media answers of the site: the whole file or the asked range of it
// ("Range: bytes=N-" or "bytes=N-M" gives 206 with Content-Range, 416 from
// beyond the end), and, switched on through /admin/media for the tests of
// pausing and resuming, misbehaviour that only a continued download meets:
//
//   /admin/media?norange=1           ranges are ignored: 200 with the whole file
//   /admin/media?expire=use          a song's stream is served once per resolution
//                                    (watch page or video information); later
//                                    requests get the expire status
//   /admin/media?expire=time&ms=N    ... for N ms after each resolution
//   /admin/media?expire=none         streams never expire (the start)
//   /admin/media?status=403          the expire status (403, 404 or 410; 410 at start)
//   /admin/media?rate=N              at most N body bytes a second per answer (0: no limit)
//   /admin/media?http11=1            ranges are answered only to HTTP/1.1 requests
//   /admin/media?edition=N           the streams change (same length, other bytes,
//                                    new validators); 0 is the original
//   /admin/media?validators=V        what identifies a stream: "both" (ETag and
//                                    Last-Modified, the start), "date" (Last-Modified
//                                    only), "weak" (a weak ETag only), "none"
//   /admin/media?lie416=1            every range request gets 416 "bytes */<its offset>"
//   /admin/media?ignoreifrange=1     If-Range is not looked at (ranges of a changed
//                                    stream are answered all the same)
//   /admin/media?partial=1           a request without a range gets 206 with the first half
//   /admin/media?chaos=P&seed=S      random misbehaviour of P percent of the answers
//                                    (see MediaChaos.h)
//   /admin/media?reset=1             everything back to the start, counters at zero
//
// Media answers carry the validators and honour If-Range: a range request
// whose If-Range is not the stream's gets the whole stream (200).
//
// /admin/stats answers "name=value" lines about the media answers so far:
// requests, ranges (206 answers), expired, bytes (body bytes sent), and
// generated (body bytes of the generated large answers, see /blob).
#pragma once

#include "MediaChaos.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

class TMediaRanges
{
public:
    // Applies the switches of an /admin/media request; the answer's text.
    std::string Configure(const httplib::Request& request);
    std::string Stats() const;

    // The site answered a resolution (watch page, video information) of the song.
    void Resolved(const std::string& songId);

    // Answers a media request for the song with the file. Requests with a
    // "fault" are left to the ordinary reply sender (false). cutAfter > 0:
    // the connection closes after that many body bytes, whatever was asked.
    bool Send(const httplib::Request& request, httplib::Response& response, const std::string& filePath,
              const std::string& contentType, const std::string& songId, size_t cutAfter = 0);

    // True when the song's stream has expired for this request.
    bool Expired(const std::string& songId);
    int ExpireStatus() const { return FExpireStatus.load(); }
    // Body bytes of generated answers sent so far.
    std::atomic<long long>& GeneratedBytes() { return FGenerated; }

private:
    using TClock = std::chrono::steady_clock;
    struct TSongState
    {
        int UsesLeft = 0;
        TClock::time_point ResolvedAt{};
        bool EverResolved = false;
    };

    mutable std::mutex FLock;
    std::map<std::string, TSongState> FSongs;
    std::string FExpire = "none";
    int FExpireMs = 0;
    std::atomic<int> FExpireStatus{410};
    std::atomic<bool> FNoRange{false};
    std::atomic<size_t> FRate{0};
    std::atomic<bool> FHttp11Only{false};
    std::atomic<int> FEdition{0};
    std::string FValidators = "both";
    std::atomic<bool> FLie416{false};
    std::atomic<bool> FPartial{false};
    std::atomic<bool> FIgnoreIfRange{false};
    std::atomic<long long> FGenerated{0};

    std::atomic<long long> FRequests{0};
    std::atomic<long long> FRanges{0};
    std::atomic<long long> FExpired{0};
    std::atomic<long long> FBytes{0};
    TMediaChaos FChaos;
};
