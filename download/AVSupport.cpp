#include "AVSupport.h"

#include "KTTempNames.h"

#include <QFile>

namespace AVSupport {

QString AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void Fail(const QString& message)
{
    throw TConvertError(message);
}

void Check(int code, const QString& what)
{
    if (code < 0)
        Fail(what + QLatin1String(": ") + AvErrorText(code));
}

QString WriteFailure(const AVFormatContext* out)
{
    const QString name = out && out->url ? TempNames::OwnBaseName(QFile::decodeName(out->url)) : QString();
    return name.isEmpty() ? QStringLiteral("Writing the output file failed")
                          : QStringLiteral("Writing \"%1\" failed").arg(name);
}

} // namespace AVSupport
