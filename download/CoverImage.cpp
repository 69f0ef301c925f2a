#include "CoverImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace {

QByteArray Refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return QByteArray();
}

// A JPEG decoder fills what a cut-off file lacks with grey and calls it a
// picture; a whole JPEG ends with its end-of-image marker (padding after it
// aside).
bool IsCutOffJpeg(const QByteArray& data)
{
    if (!data.startsWith("\xFF\xD8"))
        return false;
    qsizetype end = data.size();
    while (end > 0 && (data.at(end - 1) == '\0' || data.at(end - 1) == '\n' || data.at(end - 1) == '\r' ||
                       data.at(end - 1) == ' '))
        --end;
    return end < 4 || data.at(end - 2) != '\xFF' || data.at(end - 1) != '\xD9';
}

} // namespace

QByteArray MakeCoverJpeg(const QByteArray& data, bool square, QString* why)
{
    if (data.isEmpty())
        return Refuse(why, QStringLiteral("no picture data"));
    if (data.size() > KMaxThumbnailBytes)
        return Refuse(why, QStringLiteral("picture of %1 bytes is too large").arg(data.size()));
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The size comes from the header: a picture that claims to be huge is
    // never decoded.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > KMaxThumbnailSide || size.height() > KMaxThumbnailSide))
        return Refuse(why,
                      QStringLiteral("picture of %1x%2 is too large").arg(size.width()).arg(size.height()));
    if (IsCutOffJpeg(data))
        return Refuse(why, QStringLiteral("the picture is cut off: it does not decode completely"));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Refuse(why, QStringLiteral("not a readable picture: ") + reader.errorString());
    if (square && image.width() != image.height()) {
        const int side = qMin(image.width(), image.height());
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return Refuse(why, QStringLiteral("cannot write the cover as JPEG: ") + writer.errorString());
    return jpeg;
}
