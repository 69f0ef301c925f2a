/*
 * Turns negative FFmpeg result codes into TConvertError exceptions with readable text, so
 * conversion steps need not pass error codes upwards.
 */
#include "AVSupport.h"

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

} // namespace AVSupport
