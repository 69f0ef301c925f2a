#include "KTUtils.h"

#include "KTPlainText.h"
#include "KTStrings.h"
#include "KTTempNames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QChar kSep = QLatin1Char('/');

QString EnvFolder(const char* variable)
{
    // An unset or relative value counts as empty, so callers fall back to their default instead of
    // using a path that depends on the current folder.
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QString();
}

} // namespace

// ---------------------------------------------------------------- folders

QString GetExeFileName()
{
    // applicationFilePath needs an application object. Before one exists, the link to the running
    // program under /proc gives the path.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString GetExeDir()
{
    // The result ends in a slash, which GetExeDirNoSlash relies on when it cuts off one character.
    return IncludeBackslash(GetLongPath(QFileInfo(GetExeFileName()).absolutePath()));
}

QString GetExeDirNoSlash()
{
    return GetExeDir().chopped(1);
}

QString GetLongPath(const QString& path)
{
    // The Linux counterpart of the long path name is the canonical path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the path does not exist; the caller then gets its own text
    // back.
    if (canonical.isEmpty())
        return path;
    // Canonical paths carry no trailing slash, so one that was given is put back.
    return path.endsWith(kSep) ? IncludeBackslash(canonical) : canonical;
}

QString GetTempDir()
{
    return IncludeBackslash(QDir::tempPath());
}

QString GetUserShellFolder(const QString& name)
{
    if (name.compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0) {
        QString dir = EnvFolder("XDG_DATA_HOME");
        // The default data folder when XDG_DATA_HOME is unset. Unlike GetTempDir, this result gets
        // no trailing slash.
        if (dir.isEmpty())
            dir = QDir::homePath() + QLatin1String("/.local/share");
        return dir;
    }
    if (name.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Names not handled here get a second try as common folders, and an unknown name ends up as an
    // empty string.
    return GetCommonShellFolder(name);
}

QString GetCommonShellFolder(const QString& name)
{
    if (name.compare(QLatin1String("Common AppData"), Qt::CaseInsensitive) == 0) {
        const QString dir = EnvFolder("TUNEWELL_COMMON_DATA");
        return dir.isEmpty() ? QStringLiteral("/var/lib") : dir;
    }
    return QString();
}

QString IncludeBackslash(const QString& path)
{
    // An empty path stays empty, so joining "" and "a" gives the relative "a" and not "/a" in the
    // root folder.
    if (path.isEmpty() || path.endsWith(kSep))
        return path;
    return path + kSep;
}

QString JoinPath(const QString& base, const QString& name)
{
    // An absolute name stands on its own, as a drive path did.
    if (name.startsWith(kSep))
        return name;
    return IncludeBackslash(base) + name;
}

QString ExtractFileNameNoExt(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(kSep) + 1);
    // Only the last dot counts: "/a/b.tar.gz" gives "b.tar", and ".profile" gives an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString GetUniqueFileName(const QString& folder, const QString& prefix, const QString& extension)
{
    for (;;) {
        // The bound is exclusive, so names run from 0 to FFFFE in hexadecimal, without leading
        // zeros.
        const quint32 n = QRandomGenerator::global()->bounded(1048575u);
        const QString name = prefix + QString::number(n, 16).toUpper() + QLatin1Char('.') + extension;
        const QString path = JoinPath(folder, name);
        // exists() follows links and is false for a link whose target is gone, so links are asked
        // for separately. The file itself is not created here.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

void ListFiles(const QString& mask, QStringList& list, bool withPath)
{
    const QFileInfo info(mask);
    // A mask without a folder has the path ".", so "*.ini" listed with paths gives entries such as
    // "./a.ini".
    const QString folder = IncludeBackslash(info.path());
    const QDir dir(folder);
    const QStringList names = dir.entryList(QStringList{info.fileName()},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Names are added to what the list already holds, in no particular order.
    for (const QString& name : names)
        list.append(withPath ? folder + name : name);
}

bool DeleteFolderContents(const QString& folder, bool recurse)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link is removed as a file and never followed, so emptying a folder
        // can never reach outside it.
        if (entry.isDir() && !entry.isSymLink()) {
            // Without recurse, subfolders stay with everything in them.
            if (recurse) {
                DeleteFolderContents(entry.absoluteFilePath(), true);
                // rmdir removes only an empty folder, so the contents have to go first.
                dir.rmdir(entry.fileName());
            }
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
    return true;
}

std::optional<QDateTime> GetFileCreationTime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime birth = info.birthTime();
    // Some file systems record no creation time; that gives no value, just like a missing file.
    if (!birth.isValid())
        return std::nullopt;
    return birth;
}

double FileTimeToDateTime(const QDateTime& time)
{
    // Counts days from 30 December 1899 in UTC with the time of day as the fraction: 1.5 is noon
    // on 31 December 1899, and 1 January 1970 is 25569.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return double(epoch.msecsTo(time.toUTC())) / 86400000.0;
}

QDateTime DateTimeToFileTime(double dateTime)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // The cast cuts towards zero, so half a millisecond is added with the sign of the value to
    // round to the nearest one. Otherwise a value from FileTimeToDateTime could come back a
    // millisecond off.
    return epoch.addMSecs(qint64(dateTime * 86400000.0 + (dateTime >= 0 ? 0.5 : -0.5)));
}

bool IsFolderWritable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Creating files in a folder takes both write and search permission.
    return QFileInfo(folder).isDir() && ::access(path.constData(), W_OK | X_OK) == 0;
}

bool WriteTextFile(const QString& text, const QString& fileName)
{
    return TempNames::SaveFileAtomically(fileName, text.toUtf8());
}

// ---------------------------------------------------------------- instance lock

namespace {

// A private folder of this user: made with mode 700, or an existing real
// folder (not a link) that this user owns. Checked before anything changes
// its mode, so that a link planted under the name hands nothing over.
bool UsePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Making the folder first avoids a gap between a check and the creation: success means it is
    // new and belongs to this user.
    if (::mkdir(path.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st
    {
    };
    // lstat looks at the entry itself, so a link fails the folder test even when it points to a
    // folder.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // The mask picks the rights of group and others: mode 0755 leaves 055 and must be tightened,
    // 0700 leaves 0 and is accepted as it is.
    if ((st.st_mode & 077) != 0) {
        // Opened without following a link, then changed through the handle.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        // The owner is asked again through the handle, because the name could have come to mean
        // another folder since lstat.
        const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::fchmod(fd, 0700) == 0;
        ::close(fd);
        return ok;
    }
    return true;
}

} // namespace

QString InstanceChannelPath(const QString& name, const QString& suffix)
{
    // The user's runtime folder; without a desktop session (no XDG_RUNTIME_DIR)
    // a private folder of this user under the temporary folder stands in.
    QString dir = EnvFolder("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        // The user id in the name keeps the folders of different users apart in the shared
        // temporary folder.
        dir = QDir::tempPath() + QLatin1String("/tunewell-runtime-") + QString::number(::getuid());
        // A folder of that name made by somebody else must not carry our lock and socket.
        if (!UsePrivateFolder(dir)) {
            // UsePrivateFolder makes only the last level, so the parent has to exist first.
            QDir().mkpath(QDir::homePath() + QLatin1String("/.cache"));
            dir = QDir::homePath() + QLatin1String("/.cache/tunewell-runtime");
            UsePrivateFolder(dir);
        }
    }
    QString word = name;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._{}-]"));
    // Replacing other characters keeps a slash in the name from pointing into another folder:
    // "{A1} b/c" becomes "{A1}_b_c". Names that differ only in replaced characters share one path.
    word.replace(unsafe, QStringLiteral("_"));
    return IncludeBackslash(dir) + QLatin1String("tunewell-") + word + suffix;
}

QString InstanceSocketPath(const QString& name)
{
    // A socket address holds 108 bytes with its terminator; a longer path
    // cannot be listened on at all.
    constexpr qsizetype kMaxSocketPath = 107;
    const QString path = InstanceChannelPath(name, QStringLiteral(".sock"));
    if (QFile::encodeName(path).size() <= kMaxSocketPath)
        return path;
    // Named after the long path, so that each runtime folder keeps an
    // instance of its own; /tmp itself, as TMPDIR may be as long.
    const QString dir = QStringLiteral("/tmp/tunewell-runtime-") + QString::number(::getuid());
    if (!UsePrivateFolder(dir))
        return path;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex().left(24);
    return dir + QLatin1String("/tw-") + QString::fromLatin1(hash) + QLatin1String(".sock");
}

bool TryCreateInstanceMutex(const QString& name)
{
    // Held for the life of the process, like the mutex handle it stands for; the
    // system releases it with the process, and a lock left by a dead process is
    // recognised as stale by its process id.
    static std::map<QString, std::unique_ptr<QLockFile>> held;
    // A second request for the same name within this process succeeds without touching the lock
    // file, which this process already holds.
    if (held.count(name))
        return true;
    auto lock = std::make_unique<QLockFile>(InstanceChannelPath(name, QStringLiteral(".lock")));
    // Zero turns off expiry by age; otherwise another process could take over the lock of a
    // program that has been running for long.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    // Only a lock that was obtained is kept, so after a refusal a later call tries again.
    held.emplace(name, std::move(lock));
    return true;
}

// ---------------------------------------------------------------- text

int StrToIntDefault(const QString& text, int defaultValue)
{
    bool ok = false;
    // The whole trimmed text must be a number in the range of int: " 12 " gives 12, while "12a",
    // an empty text or an overflow gives the default.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool StartsWithText(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

void SplitString(const QString& text, QChar delimiter, QStringList& list)
{
    // Splitting an empty text would yield one empty part; here it adds nothing. Empty parts inside
    // a text are kept, so "a,,b" adds three entries.
    if (text.isEmpty())
        return;
    list.append(text.split(delimiter, Qt::KeepEmptyParts));
}

void ParseQueryString(const QString& url, TNameValueList& list, bool decode)
{
    QString rest = url;
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0)
        rest = rest.mid(question + 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    // Drops everything through the first colon, so "app:x=1&y=2" is read as two fields. A colon
    // within a value must therefore arrive as %3A, which is how PercentEncode writes it.
    if (colon >= 0)
        rest = rest.mid(colon + 1);

    QStringList fields;
    SplitString(rest, QLatin1Char('&'), fields);
    for (const QString& field : fields) {
        if (!decode) {
            list.Add(field);
            continue;
        }
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        // Only the value is decoded; the name is used as written. A field without an equals sign
        // becomes a name with an empty value.
        const QString name = eq < 0 ? field : field.left(eq);
        const QString value = eq < 0 ? QString() : field.mid(eq + 1);
        try {
            list.SetValue(name, PercentDecode(value));
        } catch (const EDecodeError&) {
            // A field that does not decode is left out, as if it were absent.
        }
    }
}

QString AppendUrlQuery(const QString& url, const QString& query)
{
    // Without an address the query is returned alone, with no question mark.
    if (url.isEmpty())
        return query;
    if (!url.contains(QLatin1Char('?')))
        return url + QLatin1Char('?') + query;
    // "a?" and "a?x=1&" already end in a separator; a second one would create an empty field.
    if (url.endsWith(QLatin1Char('&')) || url.endsWith(QLatin1Char('?')))
        return url + query;
    return url + QLatin1Char('&') + query;
}

QString CleanFileName(const QString& text)
{
    static const QString forbidden = QStringLiteral("\\:/\"'|?*><\r\n");
    QString result;
    // Trimmed before characters are dropped, so "? a" still keeps its inner space at the front.
    const QString trimmed = text.trimmed();
    result.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // Control characters (NUL among them) never belong in a file name.
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        result.append(c);
    }
    return result;
}

QString SafeFileName(const QString& text)
{
    // Linux file systems commonly limit a name to 255 bytes, not characters, so lengths are
    // measured in UTF-8.
    constexpr qsizetype kMaxBytes = 255;
    QString name = CleanFileName(text);
    // An empty name, "." and ".." cannot name a file; the underscore turns them into "_", "_." and
    // "_..".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    if (name.toUtf8().size() <= kMaxBytes)
        return name;

    // Shorten the part before the extension, one whole character at a time.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An ending counts as an extension only if the dot is not the first character and it has at
    // most 16 characters with the dot. A longer tail is shortened like the rest.
    const QString ext = (dot > 0 && name.size() - dot <= 16) ? name.mid(dot) : QString();
    QString base = name.left(name.size() - ext.size());
    // For 300 letters "a" followed by ".mp3" the budget is 255 - 4 = 251, so 251 letters and the
    // extension remain.
    const qsizetype budget = kMaxBytes - ext.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > budget) {
        base.chop(1);
        // Removing the low half of a surrogate pair leaves the high half behind, which is no
        // character by itself and must go too.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + ext;
}

QString FormatPlaceholders(const QString& text, const QStringList& args)
{
    // One pass, so that an argument holding "{2}" is never expanded again.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        // last does not move here, so a placeholder without an argument is copied as it stands:
        // "{1} of {3}" with the single argument "2" gives "2 of {3}".
        if (!ok || n < 1 || n > args.size())
            continue;
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += args.at(n - 1);
        last = m.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

quint32 VersionToInt(const QString& text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString version = space < 0 ? text : text.left(space);
    const QStringList fields = version.split(QLatin1Char('.'));
    if (fields.size() != 4)
        return 0;
    const quint32 a = quint32(StrToIntDefault(fields[0], 0));
    // Each lower field keeps only its low eight bits, so 300 counts as 44. Results compare in
    // version order as long as all fields are from 0 to 255.
    const quint32 b = quint32(StrToIntDefault(fields[1], 0)) & 255u;
    const quint32 c = quint32(StrToIntDefault(fields[2], 0)) & 255u;
    const quint32 d = quint32(StrToIntDefault(fields[3], 0)) & 255u;
    return (a << 24) + (b << 16) + (c << 8) + d;
}

QString LowBytesToHex(const QString& text, int count)
{
    QString hex;
    const qsizetype n = qMin<qsizetype>(count, text.size());
    // The high byte of each UTF-16 unit is dropped, so "A" (U+0041) and U+0141 both give "41".
    for (qsizetype i = 0; i < n; ++i)
        hex += QStringLiteral("%1").arg(text.at(i).unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

QString RectToStr(const TRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.Left).arg(rect.Top).arg(rect.Right).arg(rect.Bottom);
}

bool StrToRect(const QString& text, TRect& rect)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // With the wrong number of fields rect is left untouched. A field that is not a number becomes
    // 0, so "1,2,3,x" gives 1, 2, 3, 0.
    if (fields.size() != 4)
        return false;
    rect = {StrToIntDefault(fields[0], 0), StrToIntDefault(fields[1], 0), StrToIntDefault(fields[2], 0),
            StrToIntDefault(fields[3], 0)};
    return true;
}

TRect FitRect(const TRect& content, const TRect& box)
{
    // 64 bits, because the products below can exceed the range of int.
    const qint64 bw = box.Width(), bh = box.Height();
    const qint64 cw = content.Width(), ch = content.Height();
    qint64 w, h;
    // The empty cases come first since the scaling divides by the content size. An empty box gives
    // an empty result, and empty content keeps its own size.
    if (bw == 0 || bh == 0) {
        w = bw;
        h = bh;
    } else if (cw == 0 || ch == 0) {
        w = cw;
        h = ch;
    } else if (cw * bh > ch * bw) {
        w = bw;
        h = ch * bw / cw;
    } else {
        h = bh;
        w = cw * bh / ch;
    }
    const int left = box.Left + int((bw - w) / 2);
    // Half the spare room goes above: in the example (100 - 50) / 2 = 25, so the result spans 25
    // to 75 from the top of the box.
    const int top = box.Top + int((bh - h) / 2);
    return {left, top, left + int(w), top + int(h)};
}

// ---------------------------------------------------------------- percent and HTML coding

QByteArray PercentEncode(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // In the worst case each byte turns into three characters.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Unsigned, because a byte above 127 in a signed char would give a negative index into
        // hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("*@._-$!'()", c) != nullptr)) {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QString PercentEncode(const QString& text)
{
    // Encodes the UTF-8 bytes, so U+00E9 becomes "%C3%A9". The output is plain ASCII, which makes
    // the Latin-1 conversion exact.
    return QString::fromLatin1(PercentEncode(text.toUtf8()));
}

QByteArray PercentDecode(const QByteArray& text)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // The counterpart of the encoder's plus for a space; a real plus sign arrives as %2B.
        if (c == '+') {
            out.append(' ');
        } else if (c != '%') {
            out.append(c);
        } else if (i + 1 < text.size() && text.at(i + 1) == '%') {
            out.append('%');
            // A doubled percent sign stands for a single one, and the second is skipped here.
            ++i;
        } else if (i + 2 >= text.size()) {
            // Fewer than two characters follow the percent sign, as in "ab%4". Positions in the
            // messages count from 1.
            throw EDecodeError(
                QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1));
        } else {
            const int hi = hexValue(text.at(i + 1));
            const int lo = hexValue(text.at(i + 2));
            if (hi < 0 || lo < 0)
                throw EDecodeError(QStringLiteral("Invalid URL encoded character (%1) at position %2")
                                       .arg(QString::fromUtf8(text.mid(i, 3)))
                                       .arg(i + 1));
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here and the
            // percent sign by the loop.
            out.append(char(hi * 16 + lo));
            i += 2;
        }
    }
    return out;
}

QString PercentDecode(const QString& text)
{
    // Bytes are decoded before they are read as UTF-8, since one character can span several
    // escapes. EDecodeError passes through to the caller.
    return QString::fromUtf8(PercentDecode(text.toUtf8()));
}

QString HtmlDecode(const QString& text, THtmlUnknown unknown)
{
    static const struct
    {
        QLatin1String entity;
        QChar ch;
    } named[] = {{QLatin1String("&amp;"), QLatin1Char('&')},
                 {QLatin1String("&lt;"), QLatin1Char('<')},
                 {QLatin1String("&gt;"), QLatin1Char('>')},
                 {QLatin1String("&quot;"), QLatin1Char('"')}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            out.append(text.at(i));
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        bool done = false;
        for (const auto& n : named) {
            if (rest.startsWith(n.entity)) {
                out.append(n.ch);
                i += n.entity.size() - 1;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        if (rest.startsWith(QLatin1String("&#")) && semi > i + 2) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, semi - i - 2).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code)) {
                out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1));
                i = semi;
                continue;
            }
        }
        if (unknown == THtmlUnknown::KeepReference) {
            out.append(text.at(i));
            continue;
        }
        if (unknown == THtmlUnknown::KeepText)
            return text;
        const QString sequence = semi < 0 ? rest.left(10).toString() : text.mid(i, semi - i + 1);
        throw EDecodeError(
            QStringLiteral("Invalid HTML encoded character (%1) at position %2").arg(sequence).arg(i + 1));
    }
    return out;
}
