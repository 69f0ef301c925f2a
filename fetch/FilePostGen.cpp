/*
 * Builds a multipart/form-data body in memory, together with the header that names its boundary.
 * Make writes one part for each value line, then one for each upload line with the file's bytes,
 * and closes with the final boundary. Lines without "=" are skipped. The results are stored only
 * at the very end.
 */
#include "FilePostGen.h"

#include "KTStrings.h"
#include "KTUtils.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A name or path goes between double quotes in a header line; quotes and line
// breaks inside it would end the header early.
QByteArray QuotedHeaderText(const QString& text)
{
    // a"b becomes a%22b, while line breaks are dropped.
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "").replace('\n', "");
    return '"' + bytes + '"';
}

} // namespace

QByteArray UrlFormEncode(const QString& value)
{
    return PercentEncode(value.toUtf8());
}

QByteArray TFilePostGen::ContentTypeLine(const QString& path)
{
    // Only the part after the last dot counts, in any case: "scan.v2.Png" is treated as PNG. For
    // an unknown extension Make leaves the type line out.
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return "Content-Type: image/pjpeg";
    if (ext == QLatin1String("PNG"))
        return "Content-Type: image/x-png";
    if (ext == QLatin1String("PDF"))
        return "Content-Type: application/pdf";
    if (ext == QLatin1String("HTML"))
        return "Content-Type: text/html";
    return QByteArray();
}

bool TFilePostGen::Make(const TNameValueList& slValues, const TNameValueList* slFiles)
{
    // Cleared first, so an early false return does not leave the results of a previous call
    // behind.
    FHeaders.clear();
    FPostData.clear();
    const QByteArray delimiter = QByteArray("--") + kBoundary + "\r\n";
    QByteArray body;
    for (int i = 0; i < slValues.Count(); ++i) {
        if (!slValues.Line(i).contains(QLatin1Char('=')))
            continue;
        body += delimiter;
        body += "Content-Disposition: form-data; name=" + QuotedHeaderText(slValues.Name(i)) + "\r\n\r\n";
        body += UrlFormEncode(slValues.ValueFromIndex(i)) + "\r\n";
    }
    for (int i = 0; slFiles != nullptr && i < slFiles->Count(); ++i) {
        if (!slFiles->Line(i).contains(QLatin1Char('=')))
            continue;
        const QString path = slFiles->ValueFromIndex(i);
        body += delimiter;
        body += "Content-Disposition: form-data; name=" + QuotedHeaderText(slFiles->Name(i)) +
                "; filename=" + QuotedHeaderText(path) + "\r\n";
        // A line such as "photo=" still yields a part, with an empty file name and no content, and
        // no file is opened.
        if (path.isEmpty()) {
            body += "Content-Transfer-Encoding: binary\r\n\r\n\r\n";
            continue;
        }
        const QByteArray type = ContentTypeLine(path);
        if (!type.isEmpty())
            body += type + "\r\n";
        body += "\r\n";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        // readAll has no failure result of its own, so a read that broke off shows only in
        // error().
        if (file.error() != QFileDevice::NoError)
            return false;
        body += bytes + "\r\n";
    }
    // The two hyphens after the boundary mark the end of the body.
    body += QByteArray("--") + kBoundary + "--\r\n";
    FPostData = body;
    FHeaders = QStringLiteral("Content-Type: multipart/form-data; boundary=") + QLatin1String(kBoundary);
    return true;
}
