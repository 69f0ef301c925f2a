#include "MediaRanges.h"

#include "ReplySender.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <regex>
#include <thread>

namespace {

// Upper limit of one read, and so of the file data an answer holds in its buffer.
constexpr size_t kPiece = 64 * 1024;
constexpr int kThrottleStepMs = 50;

// A missing, non-numeric or too large value gives the fallback instead of an exception, so
// "norange=yes" reads as 0.
long long NumberParam(const httplib::Request& request, const char* name, long long fallback)
{
    if (!request.has_param(name))
        return fallback;
    try {
        return std::stoll(request.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

// "bytes=N-" or "bytes=N-M"; false for anything else (suffix ranges and
// lists of ranges are not asked for by the program and answered whole).
bool ParseRange(const std::string& header, size_t& first, size_t& last, bool& open)
{
    // At most 18 digits are accepted, which always fit the conversions below, so they cannot
    // throw.
    static const std::regex pattern(R"(^\s*bytes\s*=\s*(\d{1,18})\s*-\s*(\d{0,18})\s*$)", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(header, m, pattern))
        return false;
    first = size_t(std::stoull(m[1].str()));
    open = m[2].str().empty();
    last = open ? 0 : size_t(std::stoull(m[2].str()));
    // For an open range last is only a placeholder of 0, so the caller must look at open first. A
    // reversed range such as "bytes=5-2" is refused and the file is then sent whole.
    return open || last >= first;
}

// The file, read piece by piece from an offset; shared by the answer's provider.
struct TFileSource
{
    std::FILE* File = nullptr;
    std::vector<char> Buffer;
    ~TFileSource()
    {
        if (File != nullptr)
            std::fclose(File);
    }
};

// An HTTP date ("Tue, 15 Dec 2026 22:00:00 GMT") of seconds since 1970.
std::string HttpDate(long long seconds)
{
    const time_t t = time_t(seconds);
    tm parts{};
    // The _r form writes into the caller's struct, so answers on different threads do not share a
    // buffer.
    gmtime_r(&t, &parts);
    char text[64] = {};
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

} // namespace

std::string TMediaRanges::Configure(const httplib::Request& request)
{
    std::lock_guard<std::mutex> guard(FLock);
    // Runs before the other switches, so one request can reset everything and set new values.
    // FChaos looks for "reset" itself when it gets the same request below.
    if (NumberParam(request, "reset", 0) != 0) {
        FSongs.clear();
        FExpire = "none";
        FExpireMs = 0;
        FExpireStatus = 410;
        FNoRange = false;
        FRate = 0;
        FHttp11Only = false;
        FEdition = 0;
        FValidators = "both";
        FLie416 = false;
        FPartial = false;
        FIgnoreIfRange = false;
        FGenerated = 0;
        FRequests = 0;
        FRanges = 0;
        FExpired = 0;
        FBytes = 0;
    }
    if (request.has_param("norange"))
        FNoRange = NumberParam(request, "norange", 0) != 0;
    if (request.has_param("expire")) {
        const std::string expire = request.get_param_value("expire");
        if (expire == "use" || expire == "time" || expire == "none")
            FExpire = expire;
        // Set together with the mode: "expire" without "ms" puts the time back to 0.
        FExpireMs = int(std::clamp<long long>(NumberParam(request, "ms", 0), 0, 3600 * 1000));
    }
    if (request.has_param("status")) {
        const long long status = NumberParam(request, "status", 410);
        if (status == 403 || status == 404 || status == 410)
            FExpireStatus = int(status);
    }
    if (request.has_param("http11"))
        FHttp11Only = NumberParam(request, "http11", 0) != 0;
    // The limit of 255 keeps the edition within one byte, which the XOR in Send needs to change
    // every byte of the body.
    if (request.has_param("edition"))
        FEdition = int(std::clamp<long long>(NumberParam(request, "edition", 0), 0, 255));
    if (request.has_param("validators")) {
        const std::string v = request.get_param_value("validators");
        if (v == "both" || v == "date" || v == "weak" || v == "none")
            FValidators = v;
    }
    if (request.has_param("lie416"))
        FLie416 = NumberParam(request, "lie416", 0) != 0;
    if (request.has_param("ignoreifrange"))
        FIgnoreIfRange = NumberParam(request, "ignoreifrange", 0) != 0;
    if (request.has_param("partial"))
        FPartial = NumberParam(request, "partial", 0) != 0;
    if (request.has_param("rate"))
        FRate = size_t(std::clamp<long long>(NumberParam(request, "rate", 0), 0, 1LL << 40));
    // FChaos takes its lock while FLock is held here. Code in FChaos must therefore never call
    // back into this class, or the two locks could block each other.
    return FChaos.Configure(request) + "expire=" + FExpire + "\nms=" + std::to_string(FExpireMs) +
           "\nstatus=" + std::to_string(FExpireStatus.load()) + "\nnorange=" + (FNoRange ? "1" : "0") +
           "\nrate=" + std::to_string(FRate.load()) + "\nhttp11=" + (FHttp11Only ? "1" : "0") +
           "\nedition=" + std::to_string(FEdition.load()) + "\nvalidators=" + FValidators +
           "\nlie416=" + (FLie416 ? "1" : "0") + "\npartial=" + (FPartial ? "1" : "0") +
           "\nignoreifrange=" + (FIgnoreIfRange ? "1" : "0") + "\n";
}

std::string TMediaRanges::Stats() const
{
    // Each counter is read by itself, so during traffic the figures need not belong to the same
    // moment.
    return "requests=" + std::to_string(FRequests.load()) + "\nranges=" + std::to_string(FRanges.load()) +
           "\nexpired=" + std::to_string(FExpired.load()) + "\nbytes=" + std::to_string(FBytes.load()) +
           "\ngenerated=" + std::to_string(FGenerated.load()) + "\n" + FChaos.Stats();
}

void TMediaRanges::Resolved(const std::string& songId)
{
    std::lock_guard<std::mutex> guard(FLock);
    TSongState& state = FSongs[songId];
    state.UsesLeft = 1;
    state.ResolvedAt = TClock::now();
    state.EverResolved = true;
}

// Checking has a side effect in "use" mode, so it must be called once per request. A range request
// counts as a use like any other.
bool TMediaRanges::Expired(const std::string& songId)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FExpire == "none")
        return false;
    // A song nobody resolved is fetched by its address directly: nothing to expire.
    auto it = FSongs.find(songId);
    if (it == FSongs.end() || !it->second.EverResolved)
        return false;
    TSongState& state = it->second;
    bool expired = false;
    // Resolved sets UsesLeft to 1. The first request compares 1 and leaves 0, so it is served; the
    // second compares 0 and has expired, until the song is resolved again.
    if (FExpire == "use")
        expired = state.UsesLeft-- <= 0;
    else if (FExpire == "time")
        expired = TClock::now() - state.ResolvedAt > std::chrono::milliseconds(FExpireMs);
    if (expired)
        ++FExpired;
    return expired;
}

bool TMediaRanges::Send(const httplib::Request& request, httplib::Response& response,
                        const std::string& filePath, const std::string& contentType,
                        const std::string& songId, size_t cutAfter)
{
    ++FRequests;
    if (Expired(songId)) {
        const int status = FExpireStatus.load();
        SendReply(request, response,
                  ErrorReply(status, status == 410   ? "Gone"
                                     : status == 404 ? "Not Found"
                                                     : "Forbidden"));
        return true;
    }
    // The server library would cut every sized answer to the asked range by
    // itself, also one sent whole on purpose: this site decides on ranges here.
    const bool asked = request.has_header("Range");
    const std::string rangeHeader = asked ? request.get_header_value("Range") : std::string();
    const_cast<httplib::Request&>(request).ranges.clear();
    if (request.has_param("fault"))
        return false;

    auto source = std::make_shared<TFileSource>();
    source->File = std::fopen(filePath.c_str(), "rb");
    struct stat st
    {
    };
    if (source->File == nullptr || fstat(fileno(source->File), &st) != 0) {
        SendReply(request, response, ErrorReply(500, "Internal Server Error"));
        return true;
    }
    const size_t size = size_t(st.st_size);
    const int edition = FEdition.load();
    std::string validators;
    {
        std::lock_guard<std::mutex> guard(FLock);
        validators = FValidators;
    }
    // The stream's validators change with its edition.
    const long long modified = static_cast<long long>(st.st_mtime) + edition * 3600LL;
    const std::string etag =
        "\"" + std::to_string(size) + "-" + std::to_string(modified) + "-" + std::to_string(edition) + "\"";
    const std::string date = HttpDate(modified);
    std::string current; // what If-Range must name for a range to be answered
    if (validators == "both" || validators == "weak")
        response.set_header("ETag", validators == "weak" ? "W/" + etag : etag);
    if (validators == "both" || validators == "date")
        response.set_header("Last-Modified", date);
    if (validators == "both")
        current = etag;
    else if (validators == "date")
        current = date;
    size_t first = 0;
    size_t last = size == 0 ? 0 : size - 1;
    size_t rangeFirst = 0, rangeLast = 0;
    bool open = false;
    const bool ifRangeHolds =
        FIgnoreIfRange || !request.has_header("If-Range") || request.get_header_value("If-Range") == current;
    const bool rangesHere = !FNoRange && (!FHttp11Only || request.version == "HTTP/1.1") && ifRangeHolds;
    if (asked && rangesHere && FLie416 && ParseRange(rangeHeader, rangeFirst, rangeLast, open)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(rangeFirst));
        response.set_content("", "text/plain");
        return true;
    }
    if (!asked && FPartial && size > 1) {
        last = size / 2 - 1;
        response.status = 206;
        response.set_header("Content-Range", "bytes 0-" + std::to_string(last) + "/" + std::to_string(size));
    } else if (asked && rangesHere && ParseRange(rangeHeader, rangeFirst, rangeLast, open)) {
        if (rangeFirst >= size) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            response.set_content("", "text/plain");
            return true;
        }
        first = rangeFirst;
        last = open ? size - 1 : std::min(rangeLast, size - 1);
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                 "/" + std::to_string(size));
        ++FRanges;
    } else {
        response.status = 200;
    }
    response.set_header("Accept-Ranges", FNoRange ? "none" : "bytes");
    const size_t length = size == 0 ? 0 : last - first + 1;
    if (length == 0) {
        response.set_content("", contentType.c_str());
        return true;
    }
    const TChaosFault fault = FChaos.Next(length);
    if (fault.Kind == TChaosFault::KError || fault.Kind == TChaosFault::KExpire) {
        const int status = fault.Kind == TChaosFault::KError ? 503 : FExpireStatus.load();
        response.headers.erase("Content-Range");
        response.headers.erase("Accept-Ranges");
        SendReply(request, response,
                  ErrorReply(status, status == 503   ? "Service Unavailable"
                                     : status == 410 ? "Gone"
                                     : status == 404 ? "Not Found"
                                                     : "Forbidden"));
        return true;
    }
    const size_t rate = FRate.load();
    std::atomic<long long>* counter = &FBytes;
    response.set_content_provider(
        length, contentType.c_str(),
        [source, first, rate, counter, fault, edition, cutAfter](size_t offset, size_t want,
                                                                 httplib::DataSink& sink) {
            if (cutAfter > 0 && offset >= cutAfter)
                return false;
            size_t count = std::min(want, kPiece);
            if (cutAfter > 0)
                count = std::min(count, cutAfter - offset);
            if (fault.Kind != TChaosFault::KNone && offset < fault.At)
                count = std::min(count, fault.At - offset);
            if (fault.Kind == TChaosFault::KCut && offset >= fault.At)
                return false;
            if (fault.Kind == TChaosFault::KStall && offset == fault.At)
                std::this_thread::sleep_for(std::chrono::milliseconds(fault.StallMs));
            if (rate > 0) {
                count = std::min(count, std::max<size_t>(1, rate * kThrottleStepMs / 1000));
                if (offset > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kThrottleStepMs));
            }
            source->Buffer.resize(count);
            if (fseeko(source->File, off_t(first + offset), SEEK_SET) != 0 ||
                std::fread(source->Buffer.data(), 1, count, source->File) != count)
                return false;
            if (edition != 0) {
                for (char& byte : source->Buffer)
                    byte = char(byte ^ edition);
            }
            if (!sink.write(source->Buffer.data(), count))
                return false;
            *counter += static_cast<long long>(count);
            return true;
        });
    return true;
}
