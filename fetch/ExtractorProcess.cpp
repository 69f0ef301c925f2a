#include "ExtractorProcess.h"

#include "ExtractorSetup.h"
#include "FetchSettingKeys.h"
#include "KTSettings.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr qint64 KMaxErrorBytes = 64 * 1024;
constexpr int KVersionTimeLimitMs = 20000;

// The extractor's last "ERROR:" line without its request to report the
// problem upstream; else its last line; empty when it said nothing.
QString ErrorLine(const QByteArray& errors)
{
    // Splits at carriage returns too, so progress text that rewrites its own line counts as
    // separate lines.
    const QStringList lines =
        QString::fromUtf8(errors).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    QString line;
    // Searched from the end, as the last error is the one that stopped the run. "ERROR: Video
    // unavailable; please report this issue on ..." comes out as "Video unavailable".
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->startsWith(QLatin1String("ERROR:"))) {
            line = it->mid(6).trimmed();
            break;
        }
    }
    if (line.isEmpty() && !lines.isEmpty())
        line = lines.last().trimmed();
    const qsizetype report = line.indexOf(QLatin1String("; please report this issue"));
    if (report > 0)
        line.truncate(report);
    return line.left(500);
}

QString& CookieBrowserForRun()
{
    static QString browser;
    return browser;
}

// Runs start and end on the threads that own them; the list is shared.
std::mutex& NotableLock()
{
    static std::mutex lock;
    return lock;
}

QStringList& Notable()
{
    static QStringList notes;
    return notes;
}

} // namespace

TExtractorProcess::TExtractorProcess(QObject* parent) : QObject(parent) {}

TExtractorProcess::~TExtractorProcess()
{
    // Kill(false) deletes the process and timer right here, as deferred deletion would depend on
    // an event loop that may already have ended.
    OnFinished = nullptr;
    Kill(false);
}

QString TExtractorProcess::ConfiguredProgram()
{
    return ExtractorSetup::Pick().Program;
}

int TExtractorProcess::ConfiguredTimeLimit()
{
    const int seconds = GetSettings()->GetSetting(FetchKey::ExtractorTimeLimit);
    return seconds > 0 && seconds <= 3600 ? seconds : FetchKey::ExtractorTimeLimit.Default();
}

QStringList TExtractorProcess::VideoArguments(const QString& address, bool withCookies)
{
    // Warnings stay on: they say what is missing (a runtime, formats, a sign-in).
    QStringList arguments{QStringLiteral("-J"), QStringLiteral("--no-playlist"),
                          QStringLiteral("--ignore-config"), QStringLiteral("-f"),
                          QStringLiteral("bestaudio[protocol^=http]/best[protocol^=http]")};
    arguments << SiteExtractorArguments({address}) << QStringLiteral("--") << address;
    return withCookies ? WithCookies(arguments) : arguments;
}

QStringList TExtractorProcess::VideosArguments(const QStringList& addresses)
{
    QStringList arguments{QStringLiteral("-j"), QStringLiteral("--no-playlist"),
                          QStringLiteral("--ignore-config"), QStringLiteral("-f"),
                          QStringLiteral("bestaudio[protocol^=http]/best[protocol^=http]")};
    arguments << SiteExtractorArguments(addresses) << QStringLiteral("--") << addresses;
    return arguments;
}

QStringList TExtractorProcess::SiteExtractorArguments(const QStringList& addresses)
{
    static const QRegularExpression names(QStringLiteral("^[A-Za-z0-9_:.]+(,[A-Za-z0-9_:.]+)*$"));
    auto* settings = GetSettings();
    const QString extractors = settings->GetSettingString(FetchKey::ExtractorSiteExtractors).trimmed();
    const QUrl site(settings->GetSettingString(FetchKey::ExtractorSiteAddress).trimmed());
    if (extractors.isEmpty() || !names.match(extractors).hasMatch() || !site.isValid() ||
        site.host().isEmpty() || addresses.isEmpty())
        return {};
    for (const QString& address : addresses) {
        const QUrl url(address);
        if (url.scheme() != site.scheme() || url.host() != site.host() ||
            url.port(url.scheme() == QLatin1String("https") ? 443 : 80) !=
                site.port(site.scheme() == QLatin1String("https") ? 443 : 80))
            return {};
    }
    return {QStringLiteral("--use-extractors"), extractors};
}

int TExtractorProcess::ConfiguredParallel()
{
    const int runs = GetSettings()->GetSetting(FetchKey::ExtractorParallel);
    return runs >= 1 && runs <= 8 ? runs : FetchKey::ExtractorParallel.Default();
}

QStringList TExtractorProcess::WithCookies(const QStringList& arguments)
{
    QStringList out = arguments;
    const qsizetype end = out.indexOf(QStringLiteral("--"));
    const QStringList cookies = CookieArguments();
    for (qsizetype i = 0; i < cookies.size(); ++i)
        out.insert((end < 0 ? out.size() : end) + i, cookies.at(i));
    return out;
}

void TExtractorProcess::SetCookieBrowserForRun(const QString& browser)
{
    CookieBrowserForRun() = browser.trimmed();
}

QStringList TExtractorProcess::CookieArguments()
{
    // The browser keeps its cookies; the extractor reads them there for one run.
    static const QRegularExpression form(
        QStringLiteral("^[a-z]{2,20}(:[^-\\x00-\\x1f\\x7f][^\\x00-\\x1f\\x7f]*)?$"));
    const QString forRun = CookieBrowserForRun();
    const QString browser =
        !forRun.isEmpty() ? forRun
                          : GetSettings()->GetSettingString(FetchKey::ExtractorCookiesFromBrowser).trimmed();
    if (browser.isEmpty() || !form.match(browser).hasMatch())
        return {};
    return {QStringLiteral("--cookies-from-browser"), browser};
}

QStringList TExtractorProcess::ListArguments(const QString& address, int first, int last)
{
    return ListArguments(QStringList{address}, first, last);
}

QStringList TExtractorProcess::ListArguments(const QStringList& addresses, int first, int last)
{
    QStringList arguments{QStringLiteral("-J"), QStringLiteral("--flat-playlist"),
                          QStringLiteral("--ignore-config")};
    if (first > 0 && last >= first)
        arguments << QStringLiteral("--playlist-items")
                  << QString::number(first) + QLatin1Char(':') + QString::number(last);
    arguments << SiteExtractorArguments(addresses) << QStringLiteral("--") << addresses;
    return arguments;
}

QStringList TExtractorProcess::LastNotableWarnings()
{
    std::lock_guard<std::mutex> guard(NotableLock());
    return Notable();
}

QString TExtractorProcess::InstallAdvice()
{
    return QStringLiteral("Options \u2192 Site \u2192 \"Get the current extractor\" installs the current "
                          "release (or \"tunewell-cli extractor update\"); \"apt install yt-dlp\" gives "
                          "Debian's older one");
}

void TExtractorProcess::Start(const QStringList& arguments)
{
    Kill();
    FOutput.clear();
    FLinesSeen = 0;
    FErrors.clear();
    QStringList leading;
    if (FProgram.isEmpty()) {
        const TExtractorLaunch launch = ExtractorSetup::Launch();
        FRunProgram = launch.Program;
        leading = launch.Arguments;
    } else {
        FRunProgram = FProgram;
    }
    FProcess = std::make_unique<QProcess>();
    // A group of its own, so that a kill reaches whatever it starts; and it
    // dies with this program even when this program is killed.
    FProcess->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    FProcess->setStandardInputFile(QProcess::nullDevice());
    QProcess* process = FProcess.get();
    connect(process, &QProcess::readyReadStandardOutput, this, &TExtractorProcess::ReadOutput);
    connect(process, &QProcess::readyReadStandardError, this, &TExtractorProcess::ReadErrors);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == FProcess.get())
            Ended(status == QProcess::CrashExit, exitCode);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != FProcess.get() || error != QProcess::FailedToStart)
            return;
        Fail(QStringLiteral("%1 was not found or cannot be run: %2").arg(FRunProgram, InstallAdvice()), true);
    });
    connect(process, &QProcess::started, this, [this, process] {
        if (process == FProcess.get())
            FGroup = process->processId();
    });
    const int limit = FTimeLimitMs > 0 ? FTimeLimitMs : ConfiguredTimeLimit() * 1000;
    FTimer = std::make_unique<QTimer>();
    FTimer->setSingleShot(true);
    connect(FTimer.get(), &QTimer::timeout, this, [this, limit] {
        Fail(QStringLiteral("%1 gave no answer within %2 s and was stopped")
                 .arg(FRunProgram)
                 .arg(limit / 1000.0));
    });
    FTimer->start(limit);
    process->start(FRunProgram, leading + arguments, QIODevice::ReadOnly);
}

void TExtractorProcess::Abort()
{
    Kill();
}

void TExtractorProcess::ReadOutput()
{
    if (!FProcess)
        return;
    FOutput += FProcess->readAllStandardOutput();
    if (FOutput.size() > FMaxAnswerBytes) {
        Fail(QStringLiteral("the extractor's answer is larger than %1 MiB")
                 .arg(FMaxAnswerBytes / (1024 * 1024.0)));
        return;
    }
    if (!OnAnswerLine)
        return;
    for (qsizetype end = FOutput.indexOf('\n', FLinesSeen); end >= 0;
         end = FOutput.indexOf('\n', FLinesSeen)) {
        const QByteArray line = FOutput.mid(FLinesSeen, end - FLinesSeen);
        FLinesSeen = end + 1;
        OnAnswerLine(line);
    }
}

void TExtractorProcess::ReadErrors()
{
    if (!FProcess)
        return;
    FErrors += FProcess->readAllStandardError();
    // Keeps the tail, where ErrorLine looks first; the oldest output is what gets lost.
    if (FErrors.size() > KMaxErrorBytes)
        FErrors = FErrors.right(KMaxErrorBytes);
}

void TExtractorProcess::Ended(bool crashed, int exitCode)
{
    ReadOutput();
    if (!FProcess)
        return; // the last read was over the limit
    ReadErrors();
    TExtractorResult result;
    result.Program = FRunProgram;
    result.Warnings = ExtractorWarningLines(QString::fromUtf8(FErrors));
    if (const QStringList notes = NotableWarnings(result.Warnings); !notes.isEmpty()) {
        std::lock_guard<std::mutex> guard(NotableLock());
        Notable() = notes;
    }
    if (!crashed && exitCode == 0) {
        result.Ok = true;
        result.Output = FOutput;
    } else {
        result.PartialOutput = FOutput;
        for (const QString& each : QString::fromUtf8(FErrors).split(
                 QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
            if (each.startsWith(QLatin1String("ERROR:")))
                result.ErrorLines.append(each.mid(6).trimmed().left(500));
        }
        const QString line = ErrorLine(FErrors);
        result.Trouble = ClassifyExtractorError(line);
        result.Reason = line.isEmpty() ? line : ExplainExtractorFailure(line, result.Warnings);
        if (result.Reason.isEmpty())
            result.Reason = crashed
                                ? QStringLiteral("%1 crashed").arg(FRunProgram)
                                : QStringLiteral("%1 ended with exit code %2").arg(FRunProgram).arg(exitCode);
    }
    Kill();
    Deliver(result);
}

void TExtractorProcess::Fail(const QString& why, bool notFound)
{
    // With no run in progress there is nothing to report; this keeps a second failure of the same
    // run from being delivered.
    if (!FProcess)
        return;
    Kill();
    TExtractorResult result;
    result.Program = FRunProgram;
    result.Reason = why;
    result.NotFound = notFound;
    Deliver(result);
}

void TExtractorProcess::Kill(bool later)
{
    if (FTimer) {
        FTimer->stop();
        FTimer->disconnect(this);
        // Handlers of its own signal may be the ones letting it go.
        if (later)
            FTimer.release()->deleteLater();
        FTimer.reset();
    }
    if (!FProcess)
        return;
    std::unique_ptr<QProcess> process = std::move(FProcess);
    process->disconnect(this);
    // Also after a normal exit: a child left in the group would live on.
    // Process numbers are handed out in turn, so right after the exit the
    // group's number is still the run's.
    if (FGroup > 0)
        ::kill(-pid_t(FGroup), SIGKILL);
    FGroup = 0;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    if (later)
        process.release()->deleteLater();
}

void TExtractorProcess::Deliver(TExtractorResult result)
{
    FOutput.clear();
    FLinesSeen = 0;
    FErrors.clear();
    if (OnFinished) {
        // A copy: the handler may start the next run, or delete this object.
        const auto handler = OnFinished;
        handler(result);
    }
}

TExtractorVersion::TExtractorVersion(QObject* parent) : QObject(parent) {}

TExtractorVersion::~TExtractorVersion() = default;

QString TExtractorVersion::FindProgram(const QString& program)
{
    // A name with a slash is taken as a path, relative to the current directory if not absolute; a
    // bare name is searched for on PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

void TExtractorVersion::Start(const QString& program)
{
    const QString name = program.isEmpty() ? TExtractorProcess::ConfiguredProgram() : program;
    FPath = FindProgram(name);
    FVersion.clear();
    FReason.clear();
    // Replacing the former run destroys it, which kills its process without a call to its handler.
    FRun = std::make_unique<TExtractorProcess>();
    FRun->SetProgram(name);
    FRun->SetTimeLimitMs(KVersionTimeLimitMs);
    FRun->SetMaxAnswerBytes(64 * 1024);
    FRun->OnFinished = [this](const TExtractorResult& result) {
        // Keeps the first line only, at most 100 characters: "2023.03.04\n" gives "2023.03.04".
        if (result.Ok)
            FVersion = QString::fromUtf8(result.Output).trimmed().section(QLatin1Char('\n'), 0, 0).left(100);
        else
            FReason = result.Reason;
        // Queued because this runs inside FRun's own Deliver. A slot that called Start directly
        // from here would destroy FRun while its handler is still on the stack.
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(); }, Qt::QueuedConnection);
    };
    FRun->Start({QStringLiteral("--version")});
}
