/*
 * Keeps a stream's length and validator in one extended attribute of an open file, as a number, a
 * space and the validator text. Reading and writing share that format, and both use errno to tell
 * a file system without attributes from other failures.
 */
#include "StreamRecord.h"

#include <sys/xattr.h>

#include <cerrno>

namespace {

constexpr const char* kAttribute = "user.tunewell.stream";
constexpr qsizetype kMaxRecord = 1024;

bool Unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

ERecordState ReadStreamRecord(int fd, TStreamRecord& record)
{
    record = {};
    QByteArray bytes(kMaxRecord, '\0');
    const ssize_t got = fgetxattr(fd, kAttribute, bytes.data(), size_t(bytes.size()));
    if (got < 0)
        return Unsupported(errno) ? ERecordState::KUnsupported : ERecordState::KAbsent;
    bytes.truncate(qsizetype(got));
    // "<total> <validator>"
    const qsizetype space = bytes.indexOf(' ');
    bool ok = false;
    const qint64 total = space > 0 ? bytes.left(space).toLongLong(&ok) : 0;
    const QByteArray validator = space > 0 ? bytes.mid(space + 1) : QByteArray();
    // Text that does not parse counts as no record, and record stays empty as reset above. "500
    // abc" gives 500 and "abc"; " abc" has its space at 0 and is refused.
    if (!ok || total <= 0 || validator.isEmpty() || validator.contains('\n') || validator.contains('\r'))
        return ERecordState::KAbsent;
    record.Total = total;
    record.Validator = validator;
    return ERecordState::KPresent;
}

bool WriteStreamRecord(int fd, const TStreamRecord& record)
{
    // A validator of up to 512 bytes, at most 19 digits and a space fit the 1024-byte buffer that
    // ReadStreamRecord offers.
    if (!record.Known() || record.Validator.size() > kMaxRecord / 2) {
        if (fremovexattr(fd, kAttribute) == 0 || errno == ENODATA)
            return true;
        return !Unsupported(errno);
    }
    QByteArray bytes = QByteArray::number(record.Total);
    bytes += ' ';
    bytes += record.Validator;
    if (fsetxattr(fd, kAttribute, bytes.constData(), size_t(bytes.size()), 0) == 0)
        return true;
    return !Unsupported(errno);
}
