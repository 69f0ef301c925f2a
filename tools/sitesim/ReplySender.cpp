#include "ReplySender.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Reads the body from memory or from a file, piece by piece.
class TBodySource
{
public:
    // Takes the text out of reply.Body by moving it, so the caller must not use Body afterwards;
    // ContentType and Status are left alone.
    explicit TBodySource(TReply& reply)
    {
        if (reply.FilePath.empty()) {
            m_memory = std::move(reply.Body);
            m_size = m_memory.size();
            return;
        }
        m_file = std::fopen(reply.FilePath.c_str(), "rb");
        if (m_file != nullptr) {
            struct stat st;
            if (fstat(fileno(m_file), &st) == 0)
                m_size = size_t(st.st_size);
        }
    }
    ~TBodySource()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    // The object owns m_file and closes it in the destructor; a copy would close the same handle
    // twice.
    TBodySource(const TBodySource&) = delete;
    TBodySource& operator=(const TBodySource&) = delete;

    size_t Size() const { return m_size; }
    bool Ok() const { return m_file != nullptr || m_size == m_memory.size(); }

    // Writes up to count bytes from offset; false when the sink or the file fails.
    bool Write(httplib::DataSink& sink, size_t offset, size_t count)
    {
        // Cuts the request to what is left, and the inner min keeps the unsigned subtraction from
        // wrapping when offset is past the end. With 100000 bytes, offset 65536 and count 65536,
        // this leaves 34464.
        count = std::min(count, m_size - std::min(offset, m_size));
        if (count == 0)
            return true;
        if (m_file == nullptr)
            return sink.write(m_memory.data() + offset, count);
        // The buffer is a member so that its memory is reused from piece to piece.
        m_buffer.resize(count);
        // Each call seeks to the absolute offset, so it does not depend on where the last read
        // stopped. A file that has shrunk since its size was taken gives a short read, which ends
        // the transfer.
        if (fseeko(m_file, off_t(offset), SEEK_SET) != 0 ||
            std::fread(m_buffer.data(), 1, count, m_file) != count)
            return false;
        return sink.write(m_buffer.data(), count);
    }

private:
    std::string m_memory;
    std::FILE* m_file = nullptr;
    size_t m_size = 0;
    std::vector<char> m_buffer;
};

// Upper bound for one write, and so for the read buffer, in every mode but drip, which uses its
// own piece size.
constexpr size_t kPiece = 64 * 1024;

size_t ParamSize(const httplib::Request& request, const char* name, size_t fallback)
{
    if (!request.has_param(name))
        return fallback;
    try {
        // stoull throws on text without leading digits and on overflow, and both give the
        // fallback; "12abc" is read as 12.
        return size_t(std::stoull(request.get_param_value(name)));
    } catch (...) {
        return fallback;
    }
}

// Blocks the calling thread, which inside a provider is the one writing the response.
void Sleep(size_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The server library does not hand out the connection's socket, so it is found
// among the process's descriptors by the client's address and port.
int ConnectionSocket(const httplib::Request& request)
{
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        struct stat st;
        // atoi turns the entries "." and ".." into 0, so the test that skips the standard streams
        // drops them as well.
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        // IPv4 peers alone are compared; a client connected over IPv6 is not found and the result
        // is -1.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.ss_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, address, sizeof address);
        if (ntohs(in->sin_port) == request.remote_port && request.remote_addr == address) {
            closedir(dir);
            // The descriptor still belongs to the server library; callers may act on it but must
            // not close it.
            return fd;
        }
    }
    closedir(dir);
    return -1;
}

// The server shuts a socket down before closing it, which would send a FIN
// first; a disconnect through connect(AF_UNSPEC) sends the reset at once instead.
void ResetConnection(const httplib::Request& request)
{
    const int fd = ConnectionSocket(request);
    if (fd < 0)
        return;
    // Linger switched on with a time of zero makes closing the socket discard unsent data and
    // reset, instead of finishing with a FIN.
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    connect(fd, &unspec, sizeof unspec);
}

// The server library writes only the standard reason phrases; a status line
// of our own goes straight onto the socket, and the library's answer after it
// is cut off by the shut-down write side.
void SendRawStatus(const httplib::Request& request, int status, const std::string& text)
{
    const int fd = ConnectionSocket(request);
    if (fd < 0)
        return;
    std::string line;
    // A line break in the text would end the status line early, so each one becomes a space:
    // "Gone\nFishing" is sent as "Gone Fishing".
    for (const char c : text)
        line += c == '\r' || c == '\n' ? ' ' : c;
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + line +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // send may take just part of the data, so the loop continues from what was accepted.
    // MSG_NOSIGNAL keeps a client that has already left from killing the process with SIGPIPE.
    for (size_t sent = 0; sent < head.size();) {
        const ssize_t n = send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    shutdown(fd, SHUT_WR);
}

// Works bit by bit without a table: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied just in the first case.
uint32_t Crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip file of bytes: qCompress's zlib stream less its length, header and
// checksum is the deflate data gzip wraps.
std::string GzipFile(const QByteArray& bytes)
{
    const QByteArray zlib = qCompress(bytes, 6);
    // The length is passed explicitly because the literal holds zero bytes, at which a C string
    // would end.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // Skips 6 bytes in front (4 of Qt's length, 2 of zlib header) and drops 4 of checksum at the
    // end, hence the size less 10.
    out += zlib.mid(6, zlib.size() - 10);
    const uint32_t crc = Crc32(bytes);
    const uint32_t size = uint32_t(bytes.size());
    // The gzip trailer is the checksum and then the unpacked length, both lowest byte first; a
    // length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += char((crc >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        out += char((size >> (8 * i)) & 0xFF);
    return out.toStdString();
}

} // namespace

// The message is put into the markup as it is, so it has to be plain text without HTML characters.
TReply ErrorReply(int status, const std::string& message)
{
    TReply reply;
    reply.Status = status;
    reply.Body = "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + message +
                 "</title></head>\n<body><h1>" + std::to_string(status) + " " + message +
                 "</h1>\n<p>The server could not answer this request. Please try again later.</p>\n"
                 "<hr><address>sitesim</address></body></html>\n";
    return reply;
}

void SendReply(const httplib::Request& request, httplib::Response& response, TReply reply)
{
    const std::string fault = request.has_param("fault") ? request.get_param_value("fault") : std::string();
    if (fault == "error") {
        const int status = int(ParamSize(request, "status", 500));
        reply = ErrorReply(status >= 400 && status <= 599 ? status : 500, "Injected Error");
    }
    if (fault == "gzip") {
        QByteArray original = QByteArray::fromStdString(reply.Body);
        if (!reply.FilePath.empty()) {
            QFile file(QString::fromStdString(reply.FilePath));
            original = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        reply.FilePath.clear();
        reply.Body = GzipFile(original);
        reply.ContentType = "application/octet-stream";
    }
    if (fault == "status") {
        const int status = int(ParamSize(request, "status", 500));
        SendRawStatus(request, status >= 100 && status <= 599 ? status : 500,
                      request.has_param("text") ? request.get_param_value("text") : std::string());
        response.status = 500;
        return;
    }
    if (fault == "zerolength") {
        reply.Body.clear();
        reply.FilePath.clear();
    }
    response.status = reply.Status;
    const std::string type = reply.ContentType;
    auto source = std::make_shared<TBodySource>(reply);
    if (!source->Ok()) {
        TReply failed = ErrorReply(500, "Internal Server Error");
        response.status = failed.Status;
        response.set_content(failed.Body, failed.ContentType.c_str());
        return;
    }
    const size_t size = source->Size();
    if (fault.empty() || fault == "error" || fault == "zerolength" || fault == "gzip") {
        if (size == 0) {
            response.set_content("", type.c_str());
            return;
        }
        response.set_content_provider(size, type.c_str(),
                                      [source](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return source->Write(sink, offset, std::min(length, kPiece));
                                      });
        return;
    }
    if (fault == "chunkedcut") {
        const size_t cut = std::min(ParamSize(request, "k", size / 2), size);
        response.set_chunked_content_provider(
            type.c_str(), [source, cut](size_t offset, httplib::DataSink& sink) {
                if (offset >= cut)
                    return false; // the connection ends without the last chunk
                return source->Write(sink, offset, std::min(kPiece, cut - offset));
            });
        return;
    }
    if (fault == "nolength" || fault == "chunked") {
        const httplib::Request* req = &request;
        const bool framed = fault == "chunked";
        auto provider = [source, req, framed](size_t offset, httplib::DataSink& sink) {
            if (offset >= source->Size()) {
                sink.done();
                // Only the connection's end tells where an unframed body ends; left open, the client
                // would wait for the server's keep-alive timeout.
                const int fd = framed ? -1 : ConnectionSocket(*req);
                if (fd >= 0)
                    shutdown(fd, SHUT_WR);
                return true;
            }
            return source->Write(sink, offset, kPiece);
        };
        if (fault == "nolength")
            response.set_content_provider(type.c_str(), provider);
        else
            response.set_chunked_content_provider(type.c_str(), provider);
        return;
    }
    const size_t cut = std::min(ParamSize(request, "k", size / 2), size);
    const size_t piece = std::max<size_t>(1, ParamSize(request, "piece", 512));
    const size_t delay = ParamSize(request, "delay", fault == "stall" ? 5000 : 20);
    const httplib::Request* req = &request;
    response.set_content_provider(
        size, type.c_str(),
        [source, fault, cut, piece, delay, req](size_t offset, size_t length, httplib::DataSink& sink) {
            if (fault == "drip") {
                if (offset > 0)
                    Sleep(delay);
                return source->Write(sink, offset, std::min(length, piece));
            }
            if (fault == "stall") {
                if (offset == cut && offset > 0)
                    Sleep(delay);
                const size_t limit = offset < cut ? cut - offset : length;
                return source->Write(sink, offset, std::min({length, limit, kPiece}));
            }
            // short and reset: stop once k bytes are out
            if (offset >= cut) {
                if (fault == "reset") {
                    Sleep(200); // let the bytes already written reach the client first
                    ResetConnection(*req);
                }
                return false;
            }
            return source->Write(sink, offset, std::min({length, cut - offset, kPiece}));
        });
}
