// Common utilities: folders, paths, text splitting and query parsing, file-name
// cleaning, version numbers, percent and HTML coding. Stateless free functions
// over QtCore only; the window-related helpers live in KTUtilsGui.h.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class TNameValueList;

// A rectangle by its four sides, as the settings store and window layouts keep it.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Raised by the percent and HTML decoders with the platform's exact messages.
class EDecodeError : public std::runtime_error
{
public:
    explicit EDecodeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// ---- Folders and paths ("/" is the separator; folders end with "/") ----

QString GetExeFileName();
QString GetExeDir();
QString GetExeDirNoSlash();
QString GetLongPath(const QString& path);
QString GetTempDir();
// "AppData" (XDG data home), "Desktop", or "Common AppData" (/var/lib or $TUNEWELL_COMMON_DATA).
QString GetUserShellFolder(const QString& name);
QString GetCommonShellFolder(const QString& name);
QString JoinPath(const QString& base, const QString& name);
QString IncludeBackslash(const QString& path);
QString ExtractFileNameNoExt(const QString& path);
QString GetUniqueFileName(const QString& folder, const QString& prefix, const QString& extension);
void ListFiles(const QString& mask, QStringList& list, bool withPath);
bool DeleteFolderContents(const QString& folder, bool recurse);
std::optional<QDateTime> GetFileCreationTime(const QString& path);
double FileTimeToDateTime(const QDateTime& time);
QDateTime DateTimeToFileTime(double dateTime);
bool IsFolderWritable(const QString& folder);
bool WriteTextFile(const QString& text, const QString& fileName);

// The single-instance lock: a lock file in the runtime folder that stands for a
// named mutex. The first caller keeps it for the life of the process.
bool TryCreateInstanceMutex(const QString& name);
QString InstanceChannelPath(const QString& name, const QString& suffix);
// The instance socket's path: InstanceChannelPath's ".sock" while it fits a
// socket address, else a short name made from it in a private folder under /tmp.
QString InstanceSocketPath(const QString& name);

// ---- Text ----

int StrToIntDefault(const QString& text, int defaultValue);
bool StartsWithText(const QString& text, const QString& prefix);
void SplitString(const QString& text, QChar delimiter, QStringList& list);
void ParseQueryString(const QString& url, TNameValueList& list, bool decode);
QString AppendUrlQuery(const QString& url, const QString& query);
QString CleanFileName(const QString& text);
QString SafeFileName(const QString& text);
QString FormatPlaceholders(const QString& text, const QStringList& args);
quint32 VersionToInt(const QString& text);
QString LowBytesToHex(const QString& text, int count);
QString RectToStr(const TRect& rect);
bool StrToRect(const QString& text, TRect& rect);
TRect FitRect(const TRect& content, const TRect& box);

// ---- Percent and HTML coding (UTF-8 stands for the ANSI code page) ----

QByteArray PercentEncode(const QByteArray& bytes);
QString PercentEncode(const QString& text);
QByteArray PercentDecode(const QByteArray& text); // throws EDecodeError
QString PercentDecode(const QString& text);       // throws EDecodeError
// What HtmlDecode does at an "&" that starts no reference it knows (a bare
// "&", "&nbsp;", a code beyond Unicode).
enum class THtmlUnknown
{
    Throw,        // EDecodeError, naming the sequence and its position
    KeepText,     // the whole text comes back as it was given
    KeepReference // that sequence stays as it stands, the rest is decoded: for a
                  // title the site escaped ("&lt;b&gt;") beside an "&" an
                  // earlier step already decoded
};
// "&amp;", "&lt;", "&gt;", "&quot;" and "&#" decimal ";" into characters, in one
// pass, so that an escaped reference is decoded once only.
QString HtmlDecode(const QString& text, THtmlUnknown unknown = THtmlUnknown::Throw);
