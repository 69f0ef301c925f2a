#include "Thumbnail.h"

#include "Catalogue.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <functional>

namespace SitePages {

TReply Thumbnail(const std::string& id, const std::string& kind)
{
    const TSong* song = FindSong(id);
    if (song == nullptr || kind == "missing")
        return ErrorReply(404, "Not Found");
    TReply reply;
    reply.ContentType = "image/jpeg";
    if (kind == "broken") {
        // A JPEG's first bytes, then nothing a decoder can use.
        reply.Body = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(600, '\x5A');
        return reply;
    }
    constexpr int kWidth = 480;
    constexpr int kHeight = 360;
    const size_t hash = std::hash<std::string>{}(id);
    const QRgb centre = qRgb(0, int(hash % 160) + 40, 255);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    const int band = (kWidth - kHeight) / 2;
    for (int y = 0; y < kHeight; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = band; x < band + kHeight; ++x)
            line[x] = centre;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    if (!writer.write(image))
        return ErrorReply(500, "No JPEG Writer");
    reply.Body = bytes.toStdString();
    // A picture cut off after three quarters of its bytes, as a broken
    // transfer would leave it.
    if (kind == "truncated")
        reply.Body.resize(reply.Body.size() * 3 / 4);
    return reply;
}

} // namespace SitePages
