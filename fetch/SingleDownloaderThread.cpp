#include "SingleDownloaderThread.h"

#include "AnswerPolicy.h"
#include "CurlHandles.h"
#include "HttpAddress.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "StreamRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kProgressIntervalMs = 100; // at most ten reports a second
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;
constexpr long kReadBlock = 100 * 1024; // the curl tool's own block size

struct TCurlGlobal
{
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurlGlobal()
{
    static TCurlGlobal global;
}

QByteArray HeaderSafe(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

// A non-standard CA bundle can be named the way the curl tool reads it.
QByteArray CaBundleFromEnvironment()
{
    QByteArray file = qgetenv("CURL_CA_BUNDLE");
    if (file.isEmpty())
        file = qgetenv("SSL_CERT_FILE");
    return file;
}

// User information in an address is a secret; the log never shows it.
QString LoggableAddress(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme >= 0 ? scheme + 3 : 0;
    qsizetype hostEnd = url.indexOf(QLatin1Char('/'), hostStart);
    if (hostEnd < 0)
        hostEnd = url.size();
    if (url.mid(hostStart, hostEnd - hostStart).contains(QLatin1Char('@')))
        return QStringLiteral("<address with user information>");
    return url;
}

// Moves a complete temporary file over the target, replacing an existing file.
bool PublishFile(const QString& temp, const QString& target)
{
    if (target.isEmpty())
        return false;
    const QString folder = QFileInfo(target).absolutePath();
    return QDir().mkpath(folder) && TempNames::Publish(temp, target);
}

// "Name: value" with a plain token name, nothing that could end the line, and
// none of the headers the transfer itself decides (length, range, host,
// connection); empty when the line is refused. The name is written in its
// usual case so that a duplicate of Accept is found.
QByteArray ExtraHeaderLine(const QString& line)
{
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z0-9-]{1,64}):[ \t]*([^\\x00-\\x08\\x0a-\\x1f\\x7f]*)$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch() || line.size() > 8192)
        return {};
    const QString name = match.captured(1);
    static const QStringList reserved{QStringLiteral("host"),       QStringLiteral("content-length"),
                                      QStringLiteral("range"),      QStringLiteral("if-range"),
                                      QStringLiteral("connection"), QStringLiteral("transfer-encoding"),
                                      QStringLiteral("te"),         QStringLiteral("upgrade"),
                                      QStringLiteral("expect"),     QStringLiteral("proxy-authorization")};
    if (reserved.contains(name.toLower()))
        return {};
    const QString usual =
        name.compare(QLatin1String("accept"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Accept") : name;
    return (usual + QStringLiteral(": ") + match.captured(2)).toUtf8();
}

// Netscape cookie-file lines for the cookie engine, one per "name=value" of
// the header value, for that host alone (no subdomains); empty when there
// are none or no host. Names and values that could break a line are dropped.
QByteArray CookieEngineLines(const QString& cookies, const QString& host)
{
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9.-]{1,253}$"));
    if (cookies.isEmpty() || !hostForm.match(host).hasMatch())
        return {};
    static const QRegularExpression pairForm(
        QStringLiteral("^([!#$%&'*+.^_`|~0-9A-Za-z-]{1,256})=([^\\x00-\\x20;,\\x7f]{0,4096})$"));
    QByteArray lines;
    for (const QString& piece : cookies.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = pairForm.match(piece.trimmed());
        if (!m.hasMatch())
            continue;
        if (!lines.isEmpty())
            lines += '\n';
        lines += host.toLower().toLatin1() + "\tFALSE\t/\tFALSE\t0\t" + m.captured(1).toLatin1() + '\t' +
                 m.captured(2).toUtf8();
    }
    return lines;
}

// The fetcher's temporary file ("sg" + hexadecimal + ".tmp"): whatever still
// stands at its name when its owner lets go is deleted.
class TTempFile
{
public:
    TTempFile() = default;
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile() { Discard(); }

    // The system's temporary folder, or the target's own folder when the two
    // lie on different file systems: the finished file then takes the
    // target's name by a rename instead of a second full copy.
    bool Open(const QString& target)
    {
        QString folder = GetTempDir();
        QString prefix = QStringLiteral("sg");
        const QString targetFolder = target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
        struct stat temp
        {
        };
        struct stat beside
        {
        };
        if (!targetFolder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &temp) == 0 &&
            ::stat(QFile::encodeName(targetFolder).constData(), &beside) == 0 &&
            temp.st_dev != beside.st_dev &&
            ::access(QFile::encodeName(targetFolder).constData(), W_OK) == 0) {
            folder = IncludeBackslash(targetFolder);
            prefix = QStringLiteral(".sg"); // hidden, like the copy's part file
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = GetUniqueFileName(folder, prefix, QStringLiteral("tmp"));
            auto file = std::make_unique<QFile>(name);
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                FFile = std::move(file);
                FName = name;
                return true;
            }
            if (!QFileInfo::exists(name))
                return false; // the folder itself is the problem
        }
        return false;
    }
    QFile* File() const { return FFile.get(); }
    const QString& Name() const { return FName; }
    void Close()
    {
        if (FFile)
            FFile->close();
    }
    void Discard()
    {
        FFile.reset();
        if (!FName.isEmpty())
            QFile::remove(FName);
        FName.clear();
    }

private:
    std::unique_ptr<QFile> FFile;
    QString FName;
};
} // namespace

// One transfer, in three steps - Configure, Perform, Conclude - sharing its
// state with the client's callbacks. It owns the client's handles, the
// header list and the target file while it lives.
struct TTransfer
{
    TSingleDownloaderThread* Worker = nullptr;
    const TSingleDownloaderRequest& Request;
    THttpAddress Address;
    // Declared so that the request handle goes first: it points at the others.
    char ErrorText[CURL_ERROR_SIZE] = {};
    TCurlList Headers;
    TCurlEasy Easy;
    QFile DirectFile;      // the download worker's target, written in place
    TTempFile Temp;        // every other file request
    QFile* File = nullptr; // where the body goes: DirectFile, Temp's file, or none for text
    bool Started = false;  // the first body byte has been judged
    bool Refused = false;  // the body is not wanted (see Judge)
    QString RefuseReason;
    QByteArray Text; // text requests
    qint64 LastActivityMs = 0;
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;
    bool TimedOut = false;
    TAnswerHead Head;      // of the last answer, after any redirects
    qint64 Offset = 0;     // the bytes of a continued file kept before this answer
    TRangeAsk Ask;         // what a continued file asks for (Offset 0: the whole stream)
    bool Complete = false; // a continued file turned out to be whole already
    qint64 Limit = 0;      // the most body bytes read; 0 none
    bool FirstBlockSent = false;
    // Fetching in parts: where this part starts (the stream as the last part
    // told it), and whether it came whole while the stream goes on.
    const TRangeAsk* PartAsk = nullptr;
    bool PartDone = false;

    explicit TTransfer(TSingleDownloaderThread* worker, const TRangeAsk* partAsk = nullptr)
        : Worker(worker), Request(worker->FRequest), Address(ParseHttpAddress(Request.FTSettings.URL)),
          PartAsk(partAsk)
    {
    }

    // A text request for some bytes of a file (RangeFirst): they are kept
    // as they came, wherever the server starts them.
    bool Ranged() const { return !Request.FTToFile && Request.FTSettings.RangeFirst >= 0; }

    bool InParts() const
    {
        return Request.FTSettings.ChunkSize > 0 && Request.FTToFile && Request.FTDirectFile;
    }

    // Opens the direct target and sets up the client's request; false when
    // there is nothing to perform.
    bool Configure();
    // Runs the request until it ends or the worker is stopped.
    CURLcode Perform();
    // Judges the outcome, puts a complete file in place and lets go of every
    // file and handle; the worker's results are set.
    void Conclude(CURLcode code);

    // The stream a from-zero answer starts is recorded with the file before
    // its first byte, and told to the receiver, so that the bytes are never
    // continued from another stream.
    void RecordStream(qint64 total, const QByteArray& validator)
    {
        TSingleDownloaderThread* w = Worker;
        w->FResult.Total = total;
        w->FResult.Validator = validator;
        if (File == &DirectFile)
            WriteStreamRecord(DirectFile.handle(), {total, validator});
        if (w->FStreamSink)
            QMetaObject::invokeMethod(
                w->FReceiver, [sink = w->FStreamSink, w, total, validator] { sink(w, total, validator); },
                Qt::QueuedConnection);
    }

    // Decided once, when the answer's body starts: the status, the announced
    // length and the settings say whether it is read at all.
    bool Judge()
    {
        Started = true;
        long status = 0;
        curl_easy_getinfo(Easy.get(), CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(Easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const TSingleDownloaderRequest& r = Request;
        TTransferResult& result = Worker->FResult;
        result.Status = status;
        if (r.FTTaskLog) {
            Worker->Log(QStringLiteral("=======HttpQueryInfo begin========"));
            Worker->Log(length >= 0 || Head.Chunked ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
            Worker->Log(QStringLiteral("=======HttpQueryInfo end========"));
        }
        Ask.Offset = Offset;
        const TAnswerVerdict verdict =
            JudgeAnswer({r.FTToFile, r.FTDirectFile, File == &DirectFile, r.FTSettings.BinaryData, InParts(),
                         Limit, Ask, Ranged() ? r.FTSettings.RangeFirst : -1},
                        {status, qint64(length), Head});
        if (verdict.Answer)
            result.RangeAnswer = *verdict.Answer;
        if (verdict.Look) {
            result.BytesAt = verdict.Look->At;
            result.StreamLength = verdict.Look->StreamLength;
        }
        switch (verdict.Range) {
        case TRangeVerdict::KComplete:
        case TRangeVerdict::KAppend:
            result.Total = verdict.RangeTotal;
            result.Received = Offset;
            result.Validator = Ask.Validator;
            break;
        case TRangeVerdict::KStart:
            result.Total = verdict.RangeTotal;
            result.Received = 0;
            break;
        case TRangeVerdict::KFromZero:
            if (!DirectFile.resize(0) || !DirectFile.seek(0)) {
                Refused = true;
                RefuseReason = QStringLiteral("cannot write the target file");
                return false;
            }
            Offset = 0;
            break;
        case TRangeVerdict::KRefuse:
        case TRangeVerdict::KNotJudged:
            break;
        }
        if (verdict.Action == TAnswerVerdict::KComplete) {
            Complete = true;
            Refused = true; // nothing of the body is wanted
            return false;
        }
        if (verdict.Action == TAnswerVerdict::KRefuse) {
            Refused = true;
            RefuseReason = verdict.Reason;
            return false;
        }
        if (verdict.Temp) {
            if (!Temp.Open(r.FTSettings.FileName)) {
                Refused = true;
                RefuseReason = QStringLiteral("cannot create a temporary file");
                return false;
            }
            File = Temp.File();
        } else if (!r.FTToFile && length > 0 && length < (qint64(1) << 30)) {
            Text.reserve(qsizetype(length));
        }
        if (verdict.Starts)
            RecordStream(verdict.Starts->Total, verdict.Starts->Validator);
        return true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        ReadAnswerHeader(static_cast<TTransfer*>(user)->Head, QByteArray(data, qsizetype(size * count)));
        return size * count;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<TTransfer*>(user);
        const size_t bytes = size * count;
        TSingleDownloaderThread* w = self->Worker;
        if (w->Stopped() || self->Refused)
            return 0;
        if (!self->Started && !self->Judge())
            return 0;
        if (self->Limit > 0 && w->FResult.Received - self->Offset + qint64(bytes) > self->Limit) {
            self->Refused = true;
            self->RefuseReason = LimitReason(self->Limit);
            return 0;
        }
        if (self->File != nullptr) {
            if (self->File->write(data, qint64(bytes)) != qint64(bytes))
                return 0;
        } else {
            self->Text.append(data, qsizetype(bytes));
        }
        const bool first = !self->FirstBlockSent;
        self->FirstBlockSent = true;
        w->FResult.Received += qint64(bytes);
        w->PostProgress(false);
        if (first && w->FFirstBlockSink)
            QMetaObject::invokeMethod(
                w->FReceiver, [sink = w->FFirstBlockSink, w] { sink(w); }, Qt::QueuedConnection);
        return bytes;
    }

    // Called at least once a second, also while nothing arrives: the place to
    // notice a stop request and a connection that has gone quiet.
    static int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto* self = static_cast<TTransfer*>(user);
        TSingleDownloaderThread* w = self->Worker;
        if (w->Stopped())
            return 1;
        const qint64 now = w->FClock.elapsed();
        if (down != self->LastDown || up != self->LastUp) {
            self->LastDown = down;
            self->LastUp = up;
            self->LastActivityMs = now;
        }
        const int timeout = self->Request.FTSettings.ReadTimeout;
        if (timeout > 0 && now - self->LastActivityMs > qint64(timeout) * 1000) {
            self->TimedOut = true;
            return 1;
        }
        return 0;
    }
};

namespace {

// While a transfer waits in the multi handle, Terminate may wake it from
// another thread; the easy handle leaves the multi handle with it.
class TMultiAttachment
{
public:
    TMultiAttachment(std::mutex& lock, void*& slot, CURLM* multi, CURL* easy)
        : FLock(lock), FSlot(slot), FMulti(multi), FEasy(easy)
    {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FSlot = FMulti;
        }
        curl_multi_add_handle(FMulti, FEasy);
    }
    ~TMultiAttachment()
    {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FSlot = nullptr;
        }
        curl_multi_remove_handle(FMulti, FEasy);
    }
    TMultiAttachment(const TMultiAttachment&) = delete;
    TMultiAttachment& operator=(const TMultiAttachment&) = delete;

private:
    std::mutex& FLock;
    void*& FSlot;
    CURLM* FMulti;
    CURL* FEasy;
};

} // namespace

QString DecodeHttpText(const QByteArray& bytes, THttpCharset charset)
{
    if (charset == KUnicode) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.left(bytes.size() & ~qsizetype(1)));
    }
    return QString::fromUtf8(bytes);
}

TSingleDownloaderThread::TSingleDownloaderThread(TSingleDownloaderRequest request, QObject* receiver,
                                                 TProgressSink progress, TDoneSink done,
                                                 TFirstBlockSink firstBlock, TStreamSink stream)
    : FRequest(std::move(request)), FReceiver(receiver), FProgressSink(std::move(progress)),
      FDoneSink(std::move(done)), FFirstBlockSink(std::move(firstBlock)), FStreamSink(std::move(stream))
{
    EnsureCurlGlobal();
    FThread = std::thread([this] { Execute(); });
}

TSingleDownloaderThread::~TSingleDownloaderThread()
{
    Terminate();
    Join();
}

void TSingleDownloaderThread::Terminate()
{
    FStop.store(true);
    std::lock_guard<std::mutex> guard(FMultiLock);
    if (FMulti != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

void TSingleDownloaderThread::Join()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TSingleDownloaderThread::Log(const QString& line)
{
    // The handler belongs to the component; once the request was dropped it is not called.
    if (FRequest.FOnLog && !Stopped())
        FRequest.FOnLog(line);
}

void TSingleDownloaderThread::PostProgress(bool final)
{
    if (!FRequest.FTProgress || Stopped() || FResult.Received == FLastReported)
        return;
    const qint64 now = FClock.elapsed();
    if (!final && FLastReported >= 0 && now - FLastReportMs < kProgressIntervalMs)
        return;
    FLastReported = FResult.Received;
    FLastReportMs = now;
    const qint64 total = FResult.Total;
    const qint64 readed = FResult.Received;
    QMetaObject::invokeMethod(
        FReceiver, [sink = FProgressSink, self = this, total, readed] { sink(self, total, readed); },
        Qt::QueuedConnection);
}

void TSingleDownloaderThread::Execute()
{
    FClock.start();
    {
        TTransfer transfer(this);
        const CURLcode code = transfer.Configure() ? transfer.Perform() : CURLE_FAILED_INIT;
        transfer.Conclude(code);
        // Fetching in parts: the next part starts where the last one ended,
        // of the stream the first one named, until the stream is whole.
        TRangeAsk next;
        bool more = transfer.PartDone;
        const ERangeAnswer firstAnswer = FResult.RangeAnswer;
        while (more && !Stopped()) {
            next = {FResult.Received, FResult.Total, FResult.Validator};
            TTransfer part(this, &next);
            part.FirstBlockSent = true;
            const CURLcode partCode = part.Configure() ? part.Perform() : CURLE_FAILED_INIT;
            part.Conclude(partCode);
            more = part.PartDone;
        }
        // A stream begun in this run was fetched whole, not continued.
        if (FResult.Ok)
            FResult.RangeAnswer = firstAnswer;
    }
    QMetaObject::invokeMethod(
        FReceiver, [sink = FDoneSink, self = this] { sink(self); }, Qt::QueuedConnection);
}

bool TTransfer::Configure()
{
    const TSingleDownloaderRequest& r = Request;
    const TRequestSettings& settings = r.FTSettings;
    Worker->Log(QStringLiteral("ParseURL: ") + LoggableAddress(settings.URL));
    Worker->Log(QStringLiteral("ParseURL: ") + Address.Host);
    Worker->Log(QStringLiteral("ParseURL: ") + Address.Path);

    if (r.FTToFile && r.FTDirectFile && Address.Valid && !Worker->Stopped()) {
        // A restarted download writes its file anew, also when the site then
        // fails; a continued one keeps what the file holds, and never trusts
        // more than it asked to keep.
        // The checks are made on the opened file: a link or a second name
        // planted at the name would carry the bytes into another file.
        const QString folder = QFileInfo(settings.FileName).absolutePath();
        QString why;
        const int fd = !settings.FileName.isEmpty() && QDir().mkpath(folder)
                           ? TempNames::OpenForDownload(settings.FileName, &why)
                           : -1;
        if (fd >= 0 &&
            DirectFile.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            if (PartAsk != nullptr) {
                // A later part of this worker's own stream: the file holds the parts before it.
                Ask = ::PartAsk(*PartAsk, DirectFile.size());
            } else if (r.FTResumeFrom > 0) {
                TStreamRecord onFile;
                const ERecordState state = ReadStreamRecord(DirectFile.handle(), onFile);
                Ask = ContinuationAsk({r.FTResumeFrom, r.FTExpectedTotal, r.FTExpectedValidator},
                                      DirectFile.size(), state, onFile);
            }
            Offset = Ask.Offset;
            if (DirectFile.resize(Offset) && DirectFile.seek(Offset))
                File = &DirectFile;
            else
                DirectFile.close();
        } else if (fd >= 0) {
            ::close(fd);
        } else if (!why.isEmpty()) {
            Refused = true;
            RefuseReason = QStringLiteral("cannot write the target file: ") + why;
            return false;
        }
        // Bytes written from zero belong to no stream until an answer says which.
        if (File == &DirectFile && Offset == 0)
            WriteStreamRecord(DirectFile.handle(), {});
    }
    Limit = r.FTToFile ? settings.MaxFileBytes : settings.MaxTextBytes;
    if (!Address.Valid || Worker->Stopped())
        return false;

    Easy.reset(curl_easy_init());
    const bool post = !settings.PostQuery.isEmpty();
    Worker->Log(post ? QStringLiteral("POST") : QStringLiteral("GET"));
    if (r.FTTaskLog) {
        Worker->Log(settings.AcceptTypes);
        Worker->Log(QStringLiteral("==============HttpOpenRequest begin==============="));
        Worker->Log(QStringLiteral("filename=") + Address.Path);
        Worker->Log(QStringLiteral("Referer=") + settings.Referer);
        Worker->Log(QStringLiteral("==============HttpOpenRequest end==============="));
    }
    if (!Easy)
        return false;

    CURL* easy = Easy.get();
    const QByteArray url = Address.ClientUrl();
    const bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.constData()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ErrorText);
    // Many servers answer ranges only to HTTP/1.1; what is relied on (one
    // request, its status and length) holds with either.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Larger blocks than the classic 16 KB halve the system calls of a big transfer.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBlock);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    const QByteArray caBundle = CaBundleFromEnvironment();
    if (!caBundle.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.constData());
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    const QByteArray agent = HeaderSafe(settings.Agent);
    if (!agent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
    const QByteArray referer = HeaderSafe(settings.Referer);
    if (!referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, referer.constData());
    const QByteArray user = settings.UserName.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    if (!user.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    // The cookie engine, in memory only, sends them to their host alone, also
    // when a redirect leads elsewhere; nothing is read from or written to a file.
    const QByteArray cookieLines = CookieEngineLines(settings.Cookies, settings.CookieHost);
    if (!cookieLines.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        for (const QByteArray& line : cookieLines.split('\n'))
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.constData());
    }
    bool acceptGiven = false;
    for (const QString& line : settings.ExtraHeaders) {
        const QByteArray safe = ExtraHeaderLine(line);
        if (safe.isEmpty())
            continue;
        acceptGiven = acceptGiven || safe.startsWith("Accept:");
        AppendHeader(Headers, safe);
    }
    if (!acceptGiven)
        AppendHeader(Headers,
                     "Accept: " + (settings.AcceptTypes.isEmpty() ? QByteArray("*")
                                                                  : HeaderSafe(settings.AcceptTypes)));
    // There is no local cache here; a reload still tells caches on the way not to answer.
    if (!settings.UseCache && !Address.Secure)
        AppendHeader(Headers, "Pragma: no-cache");
    if (post) {
        const QString type = settings.ContentType.isEmpty()
                                 ? QStringLiteral("Content-Type: application/x-www-form-urlencoded")
                                 : settings.ContentType;
        for (const QString& line :
             type.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
            AppendHeader(Headers, line.toUtf8());
        // The body goes at once; no round trip waiting for "100 Continue".
        AppendHeader(Headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(settings.PostQuery.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, settings.PostQuery.constData());
    }
    if (InParts() && File == &DirectFile)
        Ask = WithPartEnd(Ask, settings.ChunkSize);
    const QByteArray range =
        QByteArray::number(Offset) + '-' + (Ask.Last >= 0 ? QByteArray::number(Ask.Last) : QByteArray());
    const QByteArray asked =
        QByteArray::number(settings.RangeFirst) + '-' +
        (settings.RangeLast >= 0 ? QByteArray::number(settings.RangeLast) : QByteArray());
    if (Ranged()) {
        curl_easy_setopt(easy, CURLOPT_RANGE, asked.constData());
        Worker->Log(QStringLiteral("Range: bytes=") + QString::fromLatin1(asked));
    } else if (Offset == 0 && Ask.Last >= 0) {
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
        Worker->Log(QStringLiteral("Range: bytes=") + QString::fromLatin1(range));
    } else if (Offset > 0) {
        // The rest only while the stream is still the one the kept bytes came from.
        AppendHeader(Headers, "If-Range: " + Ask.Validator);
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
        Worker->Log(QStringLiteral("Range: bytes=") + QString::fromLatin1(range));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, Headers.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (settings.LowSpeedLimit > 0 && settings.LowSpeedTime > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(settings.LowSpeedLimit));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(settings.LowSpeedTime));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    Worker->Log(ok ? QStringLiteral("HttpOpenRequest ok!") : QStringLiteral("HttpOpenRequest failed!"));
    return ok;
}

CURLcode TTransfer::Perform()
{
    const TCurlMulti multi(curl_multi_init());
    if (!multi)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_FAILED_INIT;
    const TMultiAttachment attachment(Worker->FMultiLock, Worker->FMulti, multi.get(), Easy.get());
    int running = 1;
    while (running > 0 && !Worker->Stopped()) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        if (running > 0)
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE)
            code = msg->data.result;
    }
    return code;
}

void TTransfer::Conclude(CURLcode code)
{
    TSingleDownloaderThread* w = Worker;
    const TSingleDownloaderRequest& r = Request;
    const bool requested = Easy != nullptr;
    // Judge an answer that had no body at all.
    if (code == CURLE_OK && !Started && requested)
        Judge();
    // A chunked body that ended with its last chunk is whole: its length is known now.
    if (code == CURLE_OK && Head.Chunked && Started && !Refused && r.FTToFile && w->FResult.Total == 0)
        w->FResult.Total = w->FResult.Received;
    w->PostProgress(true);

    QString failure;
    bool result = false;
    if (w->Stopped()) {
        failure = QStringLiteral("stopped");
    } else if (!Address.Valid) {
        failure = QStringLiteral("address not valid");
    } else if (Complete) {
        result = File != nullptr;
    } else if (Refused) {
        failure = RefuseReason;
    } else if (TimedOut) {
        failure = QStringLiteral("timed out after %1 s without data").arg(r.FTSettings.ReadTimeout);
    } else if (requested && code == CURLE_OPERATION_TIMEDOUT &&
               QByteArray(ErrorText).startsWith("Operation too slow")) {
        failure = QStringLiteral("too slow: under %1 bytes/s for %2 s")
                      .arg(r.FTSettings.LowSpeedLimit)
                      .arg(r.FTSettings.LowSpeedTime);
    } else if (requested && code == CURLE_COULDNT_RESOLVE_HOST) {
        failure = QStringLiteral("could not resolve ") + Address.Host;
    } else if (requested && code != CURLE_OK) {
        failure = QString::fromUtf8(ErrorText[0] != 0 ? ErrorText : curl_easy_strerror(code));
        if (Started && w->FResult.Total > 0 && w->FResult.Received < w->FResult.Total)
            failure += QStringLiteral(" (stream ended at %1 of %2 bytes)")
                           .arg(w->FResult.Received)
                           .arg(w->FResult.Total);
    } else if (requested && r.FTToFile) {
        result = w->FResult.Total > 0 && w->FResult.Received == w->FResult.Total && File != nullptr;
        PartDone = !result && InParts() && Ask.Last >= 0 && w->FResult.Total > 0 &&
                   w->FResult.Received == Ask.Last + 1 && w->FResult.Received < w->FResult.Total &&
                   File != nullptr;
        if (!result && !PartDone)
            failure = w->FResult.Total > 0 ? QStringLiteral("stream ended at %1 of %2 bytes")
                                                 .arg(w->FResult.Received)
                                                 .arg(w->FResult.Total)
                                           : QStringLiteral("empty answer");
    } else if (requested) {
        result = w->FResult.Received > 0;
        if (result && Ranged())
            w->FResult.Bytes = std::move(Text);
        else if (result)
            w->FResult.Text = DecodeHttpText(Text, r.FTSettings.HttpCharset);
        else
            failure = QStringLiteral("empty answer");
    }
    Text = QByteArray();

    if (File == &DirectFile) {
        // The file stays as far as it got; a failed fetch says so by its result.
        if (!DirectFile.flush()) {
            result = false;
            if (failure.isEmpty())
                failure = QStringLiteral("cannot write the target file");
        } else if (PartDone && DirectFile.size() != w->FResult.Received) {
            PartDone = false;
            failure = QStringLiteral("the file holds %1 bytes, %2 were fetched")
                          .arg(DirectFile.size())
                          .arg(w->FResult.Received);
        } else if (result && DirectFile.size() != w->FResult.Total) {
            // What counts is what the file holds, kept bytes included.
            result = false;
            failure = QStringLiteral("the file holds %1 bytes, the server announced %2")
                          .arg(DirectFile.size())
                          .arg(w->FResult.Total);
        }
        DirectFile.close();
    } else if (File != nullptr) {
        Temp.Close();
        // Only a complete body ever takes the target's name.
        if (result && !w->Stopped()) {
            result = PublishFile(Temp.Name(), r.FTSettings.FileName);
            if (!result)
                failure = QStringLiteral("cannot write the target file");
        }
    }
    File = nullptr;
    Temp.Discard();
    if (!failure.isEmpty())
        w->Log(QStringLiteral("Failed: ") + failure);
    w->FResult.FailReason = result || PartDone || w->Stopped() ? QString() : failure;

    Headers.reset();
    Easy.reset();
    w->FResult.Ok = result && !w->Stopped();
}
