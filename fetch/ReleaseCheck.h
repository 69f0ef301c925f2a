// The checks a downloaded release passes before it is used: the armored
// release key made binary for gpgv, gpgv's verdict, and the file's SHA-256
// against the signed list of checksums.
#pragma once

#include <QByteArray>
#include <QString>

namespace ReleaseCheck {

// The key packets of an ASCII-armored public key block; empty, with why,
// when it is not one or its checksum (CRC-24) does not match.
QByteArray DearmorPublicKey(const QByteArray& armored, QString* why = nullptr);
// The lower-case SHA-256 that a "sha256sum" style list gives for exactly this
// file name; empty when the list names it not at all or more than once.
QString SumFor(const QByteArray& sums, const QString& fileName);
// The first 64 hex digits of a ".sha256sum" file of one file (in lower case);
// empty when it starts otherwise.
QString SingleSum(const QByteArray& text);
// The file's SHA-256 in lower-case hex; empty, with why, when it cannot be read.
QString FileSha256(const QString& path, QString* why = nullptr);
// gpgv's status lines ("--status-fd"): a good, valid signature and no bad one.
bool SignatureGood(const QByteArray& status);

} // namespace ReleaseCheck
