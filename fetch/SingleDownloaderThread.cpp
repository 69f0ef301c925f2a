#include "SingleDownloaderThread.h"

#include "HttpAddress.h"
#include "KTUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>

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
    if (!QDir().mkpath(folder))
        return false;
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy beside the target first, so that the target
    // still changes in one step.
    const QString part = GetUniqueFileName(folder, QStringLiteral(".sg"), QStringLiteral("part"));
    if (QFile::copy(temp, part) &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile::remove(part);
    return false;
}

} // namespace

// The state of one transfer, shared with the client's callbacks.
struct TTransfer
{
    TSingleDownloaderThread* Worker = nullptr;
    CURL* Easy = nullptr;
    bool Started = false; // the first body byte has been judged
    bool Refused = false; // the body is not wanted (see Judge)
    QString RefuseReason;
    QFile* File = nullptr; // file requests
    QString TempName;
    QByteArray Text; // text requests
    qint64 LastActivityMs = 0;
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;
    bool TimedOut = false;

    // Decided once, when the answer's body starts: the status, the announced
    // length and the settings say whether it is read at all.
    bool Judge()
    {
        Started = true;
        long status = 0;
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const TSingleDownloaderRequest& r = Worker->FRequest;
        Worker->FTFileSize = length > 0 ? qint64(length) : 0;
        if (r.FTTaskLog) {
            Worker->Log(QStringLiteral("=======HttpQueryInfo begin========"));
            Worker->Log(length >= 0 ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
            Worker->Log(QStringLiteral("=======HttpQueryInfo end========"));
        }
        if (status >= 400) {
            RefuseReason = QStringLiteral("HTTP status %1").arg(status);
        } else if (length < 0 && (r.FTSettings.BinaryData || r.FTToFile)) {
            RefuseReason = QStringLiteral("no Content-Length");
        } else if (r.FTToFile && r.FTDirectFile) {
            if (File == nullptr)
                RefuseReason = QStringLiteral("cannot write the target file");
        } else if (r.FTToFile) {
            if (!OpenTempFile())
                RefuseReason = QStringLiteral("cannot create a temporary file");
        } else if (length > 0 && length < (qint64(1) << 30)) {
            Text.reserve(qsizetype(length));
        }
        Refused = !RefuseReason.isEmpty();
        return !Refused;
    }

    bool OpenTempFile()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = GetUniqueFileName(GetTempDir(), QStringLiteral("sg"), QStringLiteral("tmp"));
            auto* file = new QFile(name);
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                File = file;
                TempName = name;
                return true;
            }
            const bool exists = QFileInfo::exists(name);
            delete file;
            if (!exists)
                return false; // the folder itself is the problem
        }
        return false;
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
        if (self->File != nullptr) {
            if (self->File->write(data, qint64(bytes)) != qint64(bytes))
                return 0;
        } else {
            self->Text.append(data, qsizetype(bytes));
        }
        const bool first = w->BytesReaded == 0;
        w->BytesReaded += qint64(bytes);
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
        const int timeout = w->FRequest.FTSettings.ReadTimeout;
        if (timeout > 0 && now - self->LastActivityMs > qint64(timeout) * 1000) {
            self->TimedOut = true;
            return 1;
        }
        return 0;
    }
};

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
                                                 TFirstBlockSink firstBlock)
    : FRequest(std::move(request)), FReceiver(receiver), FProgressSink(std::move(progress)),
      FDoneSink(std::move(done)), FFirstBlockSink(std::move(firstBlock))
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
    if (!FRequest.FTProgress || Stopped() || BytesReaded == FLastReported)
        return;
    const qint64 now = FClock.elapsed();
    if (!final && FLastReported >= 0 && now - FLastReportMs < kProgressIntervalMs)
        return;
    FLastReported = BytesReaded;
    FLastReportMs = now;
    const qint64 total = FTFileSize;
    const qint64 readed = BytesReaded;
    QMetaObject::invokeMethod(
        FReceiver, [sink = FProgressSink, self = this, total, readed] { sink(self, total, readed); },
        Qt::QueuedConnection);
}

void TSingleDownloaderThread::Execute()
{
    FClock.start();
    const TSingleDownloaderRequest& r = FRequest;
    const THttpAddress address = ParseHttpAddress(r.FTSettings.URL);
    Log(QStringLiteral("ParseURL: ") + LoggableAddress(r.FTSettings.URL));
    Log(QStringLiteral("ParseURL: ") + address.Host);
    Log(QStringLiteral("ParseURL: ") + address.Path);

    TTransfer transfer;
    transfer.Worker = this;
    QFile directFile;
    if (r.FTToFile && r.FTDirectFile && address.Valid && !Stopped()) {
        // A restarted download writes its file anew, also when the site then fails.
        const QString folder = QFileInfo(r.FTSettings.FileName).absolutePath();
        directFile.setFileName(r.FTSettings.FileName);
        if (!r.FTSettings.FileName.isEmpty() && QDir().mkpath(folder) &&
            directFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            transfer.File = &directFile;
    }
    CURLcode code = CURLE_FAILED_INIT;
    QString failure;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    CURLM* multi = nullptr;
    const bool post = !r.FTSettings.PostQuery.isEmpty();

    if (!address.Valid) {
        failure = QStringLiteral("address not valid");
    } else if (!Stopped()) {
        easy = curl_easy_init();
        transfer.Easy = easy;
        Log(post ? QStringLiteral("POST") : QStringLiteral("GET"));
        if (r.FTTaskLog) {
            Log(r.FTSettings.AcceptTypes);
            Log(QStringLiteral("==============HttpOpenRequest begin==============="));
            Log(QStringLiteral("filename=") + address.Path);
            Log(QStringLiteral("Referer=") + r.FTSettings.Referer);
            Log(QStringLiteral("==============HttpOpenRequest end==============="));
        }
    }
    char errorText[CURL_ERROR_SIZE] = {};
    if (easy != nullptr) {
        const QByteArray url = address.ClientUrl();
        bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.constData()) == CURLE_OK;
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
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
        const QByteArray agent = HeaderSafe(r.FTSettings.Agent);
        if (!agent.isEmpty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
        const QByteArray referer = HeaderSafe(r.FTSettings.Referer);
        if (!referer.isEmpty())
            curl_easy_setopt(easy, CURLOPT_REFERER, referer.constData());
        const QByteArray user = r.FTSettings.UserName.toUtf8();
        const QByteArray password = r.FTSettings.Password.toUtf8();
        if (!user.isEmpty() || !password.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        }
        const QByteArray accept =
            "Accept: " + (r.FTSettings.AcceptTypes.isEmpty() ? QByteArray("*") : HeaderSafe(r.FTSettings.AcceptTypes));
        headers = curl_slist_append(headers, accept.constData());
        // There is no local cache here; a reload still tells caches on the way not to answer.
        if (!r.FTSettings.UseCache && !address.Secure)
            headers = curl_slist_append(headers, "Pragma: no-cache");
        if (post) {
            const QString type = r.FTSettings.ContentType.isEmpty()
                                     ? QStringLiteral("Content-Type: application/x-www-form-urlencoded")
                                     : r.FTSettings.ContentType;
            for (const QString& line :
                 type.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
                headers = curl_slist_append(headers, line.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.FTSettings.PostQuery.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.FTSettings.PostQuery.constData());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        Log(ok ? QStringLiteral("HttpOpenRequest ok!") : QStringLiteral("HttpOpenRequest failed!"));

        multi = ok ? curl_multi_init() : nullptr;
        if (multi != nullptr) {
            {
                std::lock_guard<std::mutex> guard(FMultiLock);
                FMulti = multi;
            }
            curl_multi_add_handle(multi, easy);
            int running = 1;
            while (running > 0 && !Stopped()) {
                if (curl_multi_perform(multi, &running) != CURLM_OK)
                    break;
                if (running > 0)
                    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE)
                    code = msg->data.result;
            }
            {
                std::lock_guard<std::mutex> guard(FMultiLock);
                FMulti = nullptr;
            }
            curl_multi_remove_handle(multi, easy);
            curl_multi_cleanup(multi);
        }
    }

    // Judge an answer that had no body at all.
    if (code == CURLE_OK && !transfer.Started && easy != nullptr)
        transfer.Judge();
    PostProgress(true);

    bool result = false;
    if (Stopped()) {
        failure = QStringLiteral("stopped");
    } else if (transfer.Refused) {
        failure = transfer.RefuseReason;
    } else if (transfer.TimedOut) {
        failure = QStringLiteral("no data for %1 s").arg(r.FTSettings.ReadTimeout);
    } else if (easy != nullptr && code != CURLE_OK) {
        failure = QString::fromUtf8(errorText[0] != 0 ? errorText : curl_easy_strerror(code));
    } else if (easy != nullptr && r.FTToFile) {
        result = FTFileSize > 0 && BytesReaded == FTFileSize && transfer.File != nullptr;
        if (!result)
            failure = QStringLiteral("length mismatch");
    } else if (easy != nullptr) {
        result = BytesReaded > 0;
        if (result)
            FTStringResult = DecodeHttpText(transfer.Text, r.FTSettings.HttpCharset);
        else
            failure = QStringLiteral("empty answer");
    }
    transfer.Text = QByteArray();

    if (transfer.File == &directFile) {
        // The file stays as far as it got; a failed fetch says so by its result.
        if (!directFile.flush())
            result = false;
        directFile.close();
    } else if (transfer.File != nullptr) {
        transfer.File->close();
        delete transfer.File;
        // Only a complete body ever takes the target's name.
        if (result && !Stopped()) {
            result = PublishFile(transfer.TempName, r.FTSettings.FileName);
            if (!result)
                failure = QStringLiteral("cannot write the target file");
        }
        QFile::remove(transfer.TempName);
    }
    if (!failure.isEmpty())
        Log(QStringLiteral("Failed: ") + failure);

    curl_slist_free_all(headers);
    if (easy != nullptr)
        curl_easy_cleanup(easy);
    FTResult = result && !Stopped();
    QMetaObject::invokeMethod(
        FReceiver, [sink = FDoneSink, self = this] { sink(self); }, Qt::QueuedConnection);
}
