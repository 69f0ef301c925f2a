#include "RealMedia.h"

#include "MediaRanges.h"
#include "ReplySender.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <chrono>

namespace {

constexpr const char* kClientHeader = "X-Media-Client";
constexpr const char* kClientValue = "WEB";
constexpr const char* kCookieName = "RSPASS";
constexpr long long kDefaultChunk = 10485760;

long long Seconds(const httplib::Request& request, const char* name, long long fallback)
{
    if (!request.has_param(name))
        return fallback;
    try {
        return std::stoll(request.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

long long Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The value of the named cookie in the request's Cookie headers, "" without.
std::string RequestCookie(const httplib::Request& request, const std::string& name)
{
    const size_t count = request.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        const std::string header = request.get_header_value("Cookie", i);
        size_t at = 0;
        while (at < header.size()) {
            size_t end = header.find(';', at);
            if (end == std::string::npos)
                end = header.size();
            std::string pair = header.substr(at, end - at);
            const size_t start = pair.find_first_not_of(' ');
            pair = start == std::string::npos ? std::string() : pair.substr(start);
            const size_t eq = pair.find('=');
            if (eq != std::string::npos && pair.substr(0, eq) == name)
                return pair.substr(eq + 1);
            at = end + 1;
        }
    }
    return {};
}

} // namespace

std::string TRealMedia::CookieValue(const std::string& songId)
{
    const QByteArray sum =
        QCryptographicHash::hash(QByteArray::fromStdString("rspass:" + songId), QCryptographicHash::Sha256);
    return sum.toHex().left(24).toStdString();
}

std::string TRealMedia::Configure(const httplib::Request& request)
{
    if (request.has_param("reset"))
        FBotCheck = false;
    if (!request.has_param("botcheck"))
        return {};
    FBotCheck = request.get_param_value("botcheck") == "1";
    return std::string("botcheck=") + (FBotCheck ? "1" : "0") + "\n";
}

bool TRealMedia::BotCheck(const httplib::Request& request) const
{
    return FBotCheck && RequestCookie(request, "LOGIN_INFO").empty();
}

std::string TRealMedia::BotCheckPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
           "<h1>Sign in to confirm you\xE2\x80\x99re not a bot</h1>"
           "<p>This helps protect our community.</p></body></html>";
}

void TRealMedia::Send(const httplib::Request& request, httplib::Response& response, TMediaRanges& ranges,
                      const std::string& filePath, const std::string& contentType, const TSong& song) const
{
    const long long now = Now();
    const bool expired = Seconds(request, "expire", 0) < now;
    const bool early = Seconds(request, "avail", 0) > now;
    const bool client = request.get_header_value(kClientHeader) == kClientValue;
    const bool cookie = RequestCookie(request, kCookieName) == CookieValue(song.Id);
    if (expired || early || !client || !cookie)
        return SendReply(request, response, ErrorReply(403, "Forbidden"));
    const long long chunk = Seconds(request, "chunk", kDefaultChunk);
    TReply reply;
    reply.FilePath = filePath;
    reply.ContentType = contentType;
    if (!ranges.Send(request, response, filePath, contentType, song.Id, size_t(std::max(1LL, chunk))))
        SendReply(request, response, reply);
}

std::string TRealMedia::LogDetail(const httplib::Request& request)
{
    if (request.path.rfind("/rs/", 0) != 0)
        return {};
    std::string names;
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        if (names.find(name + ",") == std::string::npos)
            names += name + ",";
    }
    if (!names.empty())
        names.pop_back();
    const std::string range = request.has_header("Range") ? request.get_header_value("Range") : "none";
    std::string cookie = "missing";
    const std::string id = request.has_param("id") ? request.get_param_value("id") : std::string();
    const std::string sent = RequestCookie(request, kCookieName);
    if (!sent.empty())
        cookie = sent == CookieValue(id) ? "matched" : "wrong";
    return " range=" + (range.find(' ') == std::string::npos ? range : "odd") + " headers=" + names +
           " cookie=" + cookie;
}
