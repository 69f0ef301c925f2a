#include "ReleaseCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRegularExpression>

namespace ReleaseCheck {

namespace {

// RFC 4880, 6.1.
quint32 Crc24(const QByteArray& data)
{
    quint32 crc = 0xB704CEu;
    for (const char c : data) {
        crc ^= quint32(quint8(c)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

QString Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return {};
}

} // namespace

QByteArray DearmorPublicKey(const QByteArray& armored, QString* why)
{
    const QList<QByteArray> lines = armored.split('\n');
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed() != "-----BEGIN PGP PUBLIC KEY BLOCK-----")
        ++i;
    if (i == lines.size()) {
        Fail(why, QStringLiteral("it is not an armored public key"));
        return {};
    }
    ++i;
    // Armor headers ("Comment: ...") end at the first empty line.
    qsizetype headerEnd = i;
    while (headerEnd < lines.size() && !lines[headerEnd].trimmed().isEmpty() &&
           lines[headerEnd].contains(':'))
        ++headerEnd;
    if (headerEnd < lines.size() && lines[headerEnd].trimmed().isEmpty())
        i = headerEnd + 1;
    QByteArray base64;
    QByteArray crcText;
    bool ended = false;
    for (; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line == "-----END PGP PUBLIC KEY BLOCK-----") {
            ended = true;
            break;
        }
        if (line.startsWith('='))
            crcText = line.mid(1);
        else if (!line.isEmpty())
            base64 += line;
    }
    if (!ended) {
        Fail(why, QStringLiteral("the key block has no end"));
        return {};
    }
    const auto result = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = &result.decoded;
    if (!result || decoded->isEmpty()) {
        Fail(why, QStringLiteral("the key block is not base64"));
        return {};
    }
    if (!crcText.isEmpty()) {
        const QByteArray crc = QByteArray::fromBase64(crcText);
        const quint32 stated = crc.size() == 3 ? (quint32(quint8(crc[0])) << 16) |
                                                     (quint32(quint8(crc[1])) << 8) | quint32(quint8(crc[2]))
                                               : 0xFFFFFFFFu;
        if (stated != Crc24(*decoded)) {
            Fail(why, QStringLiteral("the key block's checksum does not match"));
            return {};
        }
    }
    // A public key packet first (tag 6, old or new format).
    const quint8 first = quint8(decoded->at(0));
    const int tag = (first & 0x40) ? (first & 0x3F) : ((first >> 2) & 0x0F);
    if (!(first & 0x80) || tag != 6) {
        Fail(why, QStringLiteral("the key block holds no public key"));
        return {};
    }
    return *decoded;
}

QString SumFor(const QByteArray& sums, const QString& fileName)
{
    static const QRegularExpression line(QStringLiteral("^([0-9A-Fa-f]{64}) [ *](.+)$"));
    QString found;
    int hits = 0;
    for (const QByteArray& raw : sums.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw).remove(QLatin1Char('\r')));
        if (m.hasMatch() && m.captured(2) == fileName) {
            found = m.captured(1).toLower();
            ++hits;
        }
    }
    return hits == 1 ? found : QString();
}

QString SingleSum(const QByteArray& text)
{
    static const QRegularExpression start(QStringLiteral("^([0-9A-Fa-f]{64})(\\s|$)"));
    const QRegularExpressionMatch m = start.match(QString::fromUtf8(text.left(4096)).trimmed());
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString FileSha256(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(why, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return Fail(why, file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

bool SignatureGood(const QByteArray& status)
{
    bool good = false;
    bool valid = false;
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("[GNUPG:] "))
            continue;
        const QByteArray word = line.mid(9).split(' ').value(0);
        if (word == "GOODSIG")
            good = true;
        else if (word == "VALIDSIG")
            valid = true;
        else if (word == "BADSIG" || word == "ERRSIG" || word == "EXPKEYSIG" || word == "REVKEYSIG" ||
                 word == "NO_PUBKEY")
            return false;
    }
    return good && valid;
}

} // namespace ReleaseCheck
