// tunewell-sitesim: a video site on loopback that answers every request the
// program sends to its video site, with generated audio, and misbehaves on
// request so that failure paths can be exercised for real.
//
//   tunewell-sitesim --port N [--host 127.0.0.1] [--data DIR]
//                    [--latest-version 1.0.0.1] [--magicword tunewell] [--log-requests]
//                    [--release-dir DIR] [--lists DIR]
//
// --port 0 picks a free port. Once listening, one line goes to stdout:
// "sitesim: listening on http://HOST:PORT/" (https with --tls-cert/--tls-key).
// /v/ID and /feed (?q=WORDS, ?genre=NAME) are pages a generic extractor reads.
// --lists DIR serves /feed?list=NAME: a feed of the ids in DIR/NAME, one a
// line, read at each request, so that a list can change between two reads.
// --release-dir serves DIR's files as a program's release (ReleaseFiles.h).
// --log-requests writes one line per answered request to stderr:
// "sitesim-request METHOD TARGET STATUS" (a bench counts what a start loads);
// media of the real-site-shaped service (/rs/, see RealMedia.h) add
// " range=RANGE headers=NAMES cookie=matched|wrong|missing".
// --catalogue prints the catalogue, one tab-separated line per song:
// id, title, artist, seconds, extension, token, genre, "large" or "normal".

#include "Catalogue.h"
#include "MediaCache.h"
#include "MediaRanges.h"
#include "RealMedia.h"
#include "ReleaseFiles.h"
#include "ReplySender.h"
#include "SitePages.h"
#include "Thumbnail.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

struct TOptions
{
    std::string Host = "127.0.0.1";
    int Port = -1;
    std::string DataDir;
    std::string LatestVersion = "1.0.0.1";
    std::string MagicWord = "tunewell";
    std::string TlsCert; // with TlsKey: serve HTTPS instead of HTTP
    std::string TlsKey;
    std::string ReleaseDir; // release files at /release/latest/download/
    std::string ListsDir;   // /feed?list=NAME: the ids in DIR/NAME, read at each request
    bool PrintCatalogue = false;
    bool LogRequests = false;
};

void Usage()
{
    std::cerr << "usage: tunewell-sitesim --port N [--host 127.0.0.1] [--data DIR]"
                 " [--latest-version A.B.C.D] [--magicword WORD] [--tls-cert PEM --tls-key PEM]"
                 " [--log-requests] [--release-dir DIR] [--lists DIR]\n"
                 "       tunewell-sitesim --catalogue\n";
}

bool IsLoopback(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--catalogue") {
            options.PrintCatalogue = true;
            continue;
        }
        if (arg == "--log-requests") {
            options.LogRequests = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (arg == "--port") {
            try {
                options.Port = std::stoi(value);
            } catch (...) {
                return false;
            }
        } else if (arg == "--host") {
            options.Host = value;
        } else if (arg == "--data") {
            options.DataDir = value;
        } else if (arg == "--latest-version") {
            options.LatestVersion = value;
        } else if (arg == "--magicword") {
            options.MagicWord = value;
        } else if (arg == "--tls-cert") {
            options.TlsCert = value;
        } else if (arg == "--tls-key") {
            options.TlsKey = value;
        } else if (arg == "--release-dir") {
            options.ReleaseDir = value;
        } else if (arg == "--lists") {
            options.ListsDir = value;
        } else {
            return false;
        }
    }
    return options.PrintCatalogue || (options.Port >= 0 && options.Port <= 65535);
}

unsigned VersionNumber(const std::string& version)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(version.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return 0;
    return (a << 24) + ((b & 255) << 16) + ((c & 255) << 8) + (d & 255);
}

// A large answer made up as it goes, so that no memory or file holds it.
void SendGenerated(httplib::Response& response, long long size, bool withLength, const char* type,
                   std::atomic<long long>& counter)
{
    auto piece = std::make_shared<std::string>(64 * 1024, 'x');
    auto* sent = &counter;
    if (withLength) {
        response.set_content_provider(size_t(size), type,
                                      [piece, sent](size_t, size_t length, httplib::DataSink& sink) {
                                          const size_t count = std::min(length, piece->size());
                                          *sent += static_cast<long long>(count);
                                          return sink.write(piece->data(), count);
                                      });
        return;
    }
    response.set_chunked_content_provider(type, [piece, sent, size](size_t offset, httplib::DataSink& sink) {
        if (offset >= size_t(size)) {
            sink.done();
            return true;
        }
        const size_t count = std::min(size_t(size) - offset, piece->size());
        *sent += static_cast<long long>(count);
        return sink.write(piece->data(), count);
    });
}

std::string Param(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

int IntParam(const httplib::Request& request, const char* name, int fallback)
{
    try {
        return std::stoi(Param(request, name));
    } catch (...) {
        return fallback;
    }
}

// The host the client addressed, for absolute links; anything odd falls back
// to the address the site listens on.
std::string RequestHost(const httplib::Request& request, const std::string& fallback)
{
    const std::string host = request.get_header_value("Host");
    if (host.empty() || host.size() > 255)
        return fallback;
    for (const char c : host) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && std::strchr(".:-[]", c) == nullptr)
            return fallback;
    }
    return host;
}

std::string DefaultCacheDir()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QString(base + QStringLiteral("/tunewell-sitesim")).toStdString();
}

std::string Echo(const httplib::Request& request)
{
    std::string text = request.method + " " + request.target + "\n";
    for (const auto& [name, value] : request.headers) {
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            text += name + ": " + value + "\n";
    }
    text += "\n" + request.body;
    // The server library parses multipart bodies itself; each part is listed
    // with its content in hexadecimal so that tests see what arrived.
    for (const auto& [name, part] : request.files) {
        static const char hex[] = "0123456789abcdef";
        std::string bytes;
        for (const char c : part.content) {
            bytes += hex[static_cast<unsigned char>(c) >> 4];
            bytes += hex[static_cast<unsigned char>(c) & 15];
        }
        text += "Part: " + name + "; filename=" + part.filename + "; type=" + part.content_type +
                "; hex=" + bytes + "\n";
    }
    return text;
}

std::string Utf16Le(const std::string& utf8)
{
    const std::u16string wide = QString::fromStdString(utf8).toStdU16String();
    std::string bytes;
    for (const char16_t c : wide) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    if (options.PrintCatalogue) {
        std::cout << SitePages::CatalogueText().Body;
        return 0;
    }
    if (!IsLoopback(options.Host)) {
        std::cerr << "tunewell-sitesim: refusing to listen on " << options.Host << ": loopback only\n";
        return 2;
    }
    const std::string cacheDir =
        options.DataDir.empty() ? DefaultCacheDir() : options.DataDir + "/media-cache";
    auto media = std::make_shared<TMediaCache>(cacheDir);

    std::unique_ptr<httplib::Server> serverOwner;
    if (!options.TlsCert.empty() || !options.TlsKey.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options.TlsCert.c_str(), options.TlsKey.c_str());
        if (!tls->is_valid()) {
            std::cerr << "tunewell-sitesim: cannot load the TLS certificate or key\n";
            return 2;
        }
        serverOwner = std::move(tls);
    } else {
        serverOwner = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *serverOwner;
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    std::string self; // "host:port" once bound

    auto ranges = std::make_shared<TMediaRanges>();
    auto realMedia = std::make_shared<TRealMedia>();
    auto botCheck = [realMedia](const httplib::Request& req, httplib::Response& res) {
        if (!realMedia->BotCheck(req))
            return false;
        TReply page;
        page.Body = TRealMedia::BotCheckPage();
        SendReply(req, res, page);
        return true;
    };
    auto sendMedia = [media, ranges](const httplib::Request& req, httplib::Response& res, const TSong& song) {
        TReply reply;
        reply.FilePath = media->MediaPath(song);
        if (reply.FilePath.empty())
            return SendReply(req, res, ErrorReply(500, "Media Unavailable"));
        reply.ContentType = TMediaCache::ContentType(song);
        if (!ranges->Send(req, res, reply.FilePath, reply.ContentType, song.Id))
            SendReply(req, res, reply);
    };

    server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::Info(RequestHost(req, self)));
    });
    server.Get("/results", [&](const httplib::Request& req, httplib::Response& res) {
        if (botCheck(req, res))
            return;
        SendReply(
            req, res,
            SitePages::Search(RequestHost(req, self), Param(req, "search_query"), IntParam(req, "page", 1)));
    });
    server.Get("/charts", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::Chart(Param(req, "genre"), IntParam(req, "p", 1)));
    });
    server.Get("/download_task", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::TaskStart(Param(req, "v")));
    });
    server.Get("/watch", [&](const httplib::Request& req, httplib::Response& res) {
        if (botCheck(req, res))
            return;
        const std::string maps = req.has_param("maps") ? Param(req, "maps") : "all";
        ranges->Resolved(Param(req, "v"));
        SendReply(
            req, res,
            SitePages::Watch(RequestHost(req, self), Param(req, "v"), maps, Param(req, "token") != "none"));
    });
    // Pages for generic extractors: a song's page (a resolution, like the
    // watch page) and RSS feeds of song pages.
    server.Get(R"(/v/([A-Za-z0-9_-]{11}))", [&](const httplib::Request& req, httplib::Response& res) {
        if (botCheck(req, res))
            return;
        ranges->Resolved(req.matches[1]);
        SendReply(req, res, SitePages::EmbedPage(RequestHost(req, self), req.matches[1]));
    });
    // A list whose entries a test changes between two reads: the file's ids,
    // one a line, in order. The name is a plain word, never a path.
    const auto listFeed = [&](const httplib::Request& req) {
        const std::string name = Param(req, "list");
        const bool plain =
            !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
            });
        if (options.ListsDir.empty() || !plain)
            return ErrorReply(404, "Not Found");
        std::ifstream file(options.ListsDir + "/" + name);
        if (!file)
            return ErrorReply(404, "Not Found");
        std::vector<std::string> ids;
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                ids.push_back(line);
        }
        return SitePages::ListFeed(RequestHost(req, self), "List " + name, ids);
    };
    server.Get("/feed", [&](const httplib::Request& req, httplib::Response& res) {
        if (botCheck(req, res))
            return;
        if (req.has_param("list"))
            return SendReply(req, res, listFeed(req));
        SendReply(req, res, SitePages::Feed(RequestHost(req, self), Param(req, "q"), Param(req, "genre")));
    });
    server.Get("/get_video_info", [&](const httplib::Request& req, httplib::Response& res) {
        ranges->Resolved(Param(req, "video_id"));
        SendReply(req, res,
                  SitePages::VideoInfo(RequestHost(req, self), Param(req, "video_id"),
                                       Param(req, "token") != "none"));
    });
    server.Get("/get_video", [&](const httplib::Request& req, httplib::Response& res) {
        const TSong* song = FindSong(Param(req, "video_id"));
        if (song == nullptr)
            return SendReply(req, res, ErrorReply(404, "Not Found"));
        // Decoded the standard way: a token's "+" must come percent-encoded.
        if (Param(req, "t") != SongToken(song->Id))
            return SendReply(req, res, ErrorReply(403, "Forbidden"));
        sendMedia(req, res, *song);
    });
    server.Get("/videoplayback", [&](const httplib::Request& req, httplib::Response& res) {
        const TSong* song = FindSong(Param(req, "id"));
        if (song == nullptr)
            return SendReply(req, res, ErrorReply(404, "Not Found"));
        const std::string sig = req.has_param("signature") ? Param(req, "signature") : Param(req, "sig");
        if (sig != SongSignature(song->Id))
            return SendReply(req, res, ErrorReply(403, "Forbidden"));
        sendMedia(req, res, *song);
    });
    server.Get(R"(/media/([A-Za-z0-9_-]{11}))", [&](const httplib::Request& req, httplib::Response& res) {
        const TSong* song = FindSong(req.matches[1]);
        if (song == nullptr)
            return SendReply(req, res, ErrorReply(404, "Not Found"));
        sendMedia(req, res, *song);
    });
    server.Get("/rs/videoplayback", [&](const httplib::Request& req, httplib::Response& res) {
        const TSong* song = FindSong(Param(req, "id"));
        if (song == nullptr)
            return SendReply(req, res, ErrorReply(404, "Not Found"));
        const std::string path = media->MediaPath(*song);
        if (path.empty())
            return SendReply(req, res, ErrorReply(500, "Media Unavailable"));
        realMedia->Send(req, res, *ranges, path, TMediaCache::ContentType(*song), *song);
    });
    // thumb=missing, thumb=broken or thumb=truncated: a 404, bytes that are no
    // picture, or the picture cut off after three quarters of its bytes;
    // thumb=huge: 64 MiB with their length announced, thumb=hugechunked the
    // same in chunks without a length.
    server.Get(R"(/vi/([A-Za-z0-9_-]{11})/default\.jpg)", [&](const httplib::Request& req,
                                                              httplib::Response& res) {
        const std::string thumb = Param(req, "thumb");
        if (thumb == "huge" || thumb == "hugechunked")
            return SendGenerated(res, 64LL << 20, thumb == "huge", "image/jpeg", ranges->GeneratedBytes());
        SendReply(req, res, SitePages::Thumbnail(req.matches[1], Param(req, "thumb")));
    });
    // bytes=N of generated text, with its length or (chunked=1) in chunks.
    server.Get("/blob", [&](const httplib::Request& req, httplib::Response& res) {
        long long bytes = 0;
        try {
            bytes = std::stoll(Param(req, "bytes"));
        } catch (...) {
            bytes = 0;
        }
        SendGenerated(res, std::clamp(bytes, 0LL, 1LL << 40), Param(req, "chunked") != "1",
                      "text/html; charset=utf-8", ranges->GeneratedBytes());
    });
    server.Get("/update", [&](const httplib::Request& req, httplib::Response& res) {
        int result =
            VersionNumber(options.LatestVersion) > std::strtoul(Param(req, "VER").c_str(), nullptr, 16) ? 1
                                                                                                        : 0;
        result = IntParam(req, "result", result);
        const std::string magic = req.has_param("magicword") ? Param(req, "magicword") : options.MagicWord;
        SendReply(req, res, SitePages::Update(RequestHost(req, self), magic, result));
    });
    server.Get("/hot", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::HotSongs(RequestHost(req, self), Param(req, "push") == "1"));
    });
    server.Get("/info", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::Info(RequestHost(req, self)));
    });
    server.Get(R"(/banner/([A-Za-z0-9_-]+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::Banner(RequestHost(req, self), req.matches[1]));
    });
    server.Get(R"(/page/([A-Za-z0-9_-]+))", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::Simple(RequestHost(req, self), req.matches[1]));
    });
    server.Get("/catalogue.txt", [&](const httplib::Request& req, httplib::Response& res) {
        SendReply(req, res, SitePages::CatalogueText());
    });
    // Switches and counters of the media answers (see MediaRanges.h).
    server.Get("/admin/media", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(realMedia->Configure(req) + ranges->Configure(req), "text/plain");
    });
    server.Get("/admin/stats", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(ranges->Stats(), "text/plain");
    });

    // Hooks for the fetcher's tests: the request as received, sized bodies, redirects.
    auto echo = [&](const httplib::Request& req, httplib::Response& res) {
        TReply reply;
        reply.ContentType = "text/plain; charset=utf-8";
        reply.Body = Echo(req);
        if (Param(req, "enc") == "utf16le") {
            reply.Body = Utf16Le(reply.Body);
            reply.ContentType = "text/plain; charset=utf-16le";
        }
        SendReply(req, res, reply);
    };
    server.Get("/echo", echo);
    server.Post("/echo", echo);
    server.Get("/bytes", [&](const httplib::Request& req, httplib::Response& res) {
        TReply reply;
        reply.ContentType = "application/octet-stream";
        const int n = std::clamp(IntParam(req, "n", 0), 0, 256 * 1024 * 1024);
        reply.Body.resize(size_t(n));
        // kind=text: printable lines instead of every byte value
        const bool text = Param(req, "kind") == "text";
        for (int i = 0; i < n; ++i)
            reply.Body[size_t(i)] =
                text ? (i % 64 == 63 ? '\n' : char('a' + i % 26)) : char((i * 7 + i / 251) & 0xFF);
        SendReply(req, res, reply);
    });
    AddReleaseRoutes(server, options.ReleaseDir);
    server.Get("/redirect", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string to = Param(req, "to");
        if (to.empty() || to[0] != '/')
            return SendReply(req, res, ErrorReply(400, "Bad Request"));
        res.set_redirect(to, 302);
    });
    // Requests in absolute form are what a client sends to a proxy; the site
    // answers them itself, so that proxy settings can be tested.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.target.rfind("http://", 0) != 0)
            return httplib::Server::HandlerResponse::Unhandled;
        TReply reply;
        reply.ContentType = "text/plain; charset=utf-8";
        reply.Body = "PROXIED " + req.method + " " + req.target + "\n";
        SendReply(req, res, reply);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([&](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const TReply page = ErrorReply(res.status, res.status == 404 ? "Not Found" : "Error");
            res.set_content(page.Body, page.ContentType.c_str());
        }
    });

    if (options.LogRequests)
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // One write per line: the handlers run on many threads.
            const std::string line = "sitesim-request " + req.method + " " + req.target + " " +
                                     std::to_string(res.status) + TRealMedia::LogDetail(req) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        });

    int port = options.Port;
    if (port == 0) {
        port = server.bind_to_any_port(options.Host);
    } else if (!server.bind_to_port(options.Host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "tunewell-sitesim: cannot listen on " << options.Host << ":" << options.Port << "\n";
        return 1;
    }
    self = options.Host + ":" + std::to_string(port);
    std::cout << "sitesim: listening on " << (options.TlsCert.empty() ? "http" : "https") << "://" << self
              << "/" << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
