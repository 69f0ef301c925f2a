/*
 * Splits an http or https address into host, port and path, and puts it together again in
 * percent-encoded form. Valid is set only when all checks have passed; after an early return the
 * other fields may be partly filled, so callers must test it first.
 */
#include "HttpAddress.h"

namespace {

bool HostCharsOk(const QString& host)
{
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        // "@" is not in the list, so an address with a user name is refused. Characters above 127
        // pass, for international host names.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '-' || u == '_' || u == ':' || u == '[' || u == ']' || u > 127;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

THttpAddress ParseHttpAddress(const QString& url)
{
    THttpAddress address;
    QString rest = url.trimmed();
    if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        rest.remove(0, 7);
    } else if (rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        rest.remove(0, 8);
        address.Secure = true;
        address.Port = 443;
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return address;
    QString host = rest.left(slash);
    address.Path = rest.mid(slash);
    if (!HostCharsOk(host))
        return address;
    // An explicit port wins over the scheme's; a bracketed IPv6 host keeps its colons.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // "[::1]:8080" has its last colon after the bracket, giving port 8080 and host "[::1]". In
    // "[::1]" alone it lies inside, so the scheme's port stays.
    if (colon >= 0 && colon > host.lastIndexOf(QLatin1Char(']'))) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return address;
        address.Port = port;
        host.truncate(colon);
    }
    // Colons are allowed only in a bracketed host: "a:b:80" leaves "a:b" and is refused.
    if (host.isEmpty() || host.contains(QLatin1Char(':')) != host.startsWith(QLatin1Char('[')))
        return address;
    address.Host = host;
    address.Valid = true;
    return address;
}

QByteArray THttpAddress::ClientUrl() const
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray url = Secure ? QByteArray("https://") : QByteArray("http://");
    url += Host.toUtf8() + ':' + QByteArray::number(Port);
    // Works on UTF-8 bytes, unsigned so that the shift gives a valid hex index: é is C3 A9 and
    // becomes "%C3%A9". "%" itself is copied, so "%20" is not encoded twice.
    for (const char ch : Path.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        } else {
            url += char(c);
        }
    }
    return url;
}
