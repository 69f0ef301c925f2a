#include "ExtractorInstaller.h"

#include "ExtractorAnswer.h"
#include "ExtractorChoice.h"
#include "ExtractorProcess.h"
#include "ExtractorSetup.h"
#include "FetchSettingKeys.h"
#include "KTSettings.h"
#include "ReleaseCheck.h"
#include "SingleDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString KOfficialRelease = QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download");
const QString KOfficialRuntime = QStringLiteral("https://github.com/denoland/deno/releases/latest/download");
const QString KShippedKey = QStringLiteral("yt-dlp-release-key.asc");
const QString KSums = QStringLiteral("SHA2-256SUMS");
const QString KSumsSig = QStringLiteral("SHA2-256SUMS.sig");
const QString KExtractorAsset = QStringLiteral("yt-dlp");
const QString KCandidate = QStringLiteral("candidate");
constexpr int KToolTimeLimitMs = 60000;

QString Trimmed(QString address)
{
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

bool SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TExtractorInstaller::TExtractorInstaller(QObject* parent) : QObject(parent) {}

TExtractorInstaller::~TExtractorInstaller()
{
    OnFinished = nullptr;
    OnProgress = nullptr;
    Abort();
}

QString TExtractorInstaller::ReleaseBase()
{
    const QString configured = Trimmed(GetSettings()->GetSettingString(FetchKey::ExtractorReleaseURL));
    return configured.isEmpty() ? KOfficialRelease : configured;
}

QString TExtractorInstaller::RuntimeBase()
{
    const QString configured = Trimmed(GetSettings()->GetSettingString(FetchKey::ExtractorRuntimeURL));
    return configured.isEmpty() ? KOfficialRuntime : configured;
}

QString TExtractorInstaller::ReleaseKeyFile()
{
    TKTSettings* settings = GetSettings();
    QString key = settings->GetSettingString(FetchKey::ExtractorReleaseKey).trimmed();
    if (key.isEmpty())
        key = KShippedKey;
    return QDir::isAbsolutePath(key) ? key : QDir(settings->ConstDataPath()).filePath(key);
}

QString TExtractorInstaller::RuntimeAsset()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("deno-x86_64-unknown-linux-gnu.zip");
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("deno-aarch64-unknown-linux-gnu.zip");
    return {};
}

bool TExtractorInstaller::IsAllowedReleaseAddress(const QString& address)
{
    if (!IsWebAddress(address))
        return false;
    const QUrl url(address);
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
           host == QLatin1String("::1");
}

QString TExtractorInstaller::Staged(const QString& name) const
{
    return FStaging ? FStaging->filePath(name) : QString();
}

QString TExtractorInstaller::FinalPath() const
{
    return FWhat == TWhat::Extractor ? ExtractorSetup::ManagedExtractor() : ExtractorSetup::ManagedRuntime();
}

void TExtractorInstaller::Step(TStep step, const QString& name, qint64 done, qint64 total)
{
    if (OnProgress)
        OnProgress(step, name, done, total);
}

void TExtractorInstaller::Start(TWhat what)
{
    Abort();
    FWhat = what;
    FBusy = true;
    FExpectedSum.clear();
    FBase = what == TWhat::Extractor ? ReleaseBase() : RuntimeBase();
    // Reported from the event loop, like every later outcome.
    const auto later = [this](const QString& why) {
        QTimer::singleShot(0, this, [this, why] { Fail(why); });
    };
    if (!IsAllowedReleaseAddress(FBase))
        return later(QStringLiteral("the release address %1 is not an https address").arg(FBase));
    const QString folder = ExtractorSetup::ManagedFolder();
    if (!QDir().mkpath(folder))
        return later(QStringLiteral("the folder %1 cannot be created").arg(folder));
    // Inside the managed folder, so that the last step is a rename.
    FStaging = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/.download-XXXXXX"));
    if (!FStaging->isValid())
        return later(
            QStringLiteral("the folder %1 cannot be written: %2").arg(folder, FStaging->errorString()));
    if (what == TWhat::Extractor) {
        Fetch(FBase + QLatin1Char('/') + KSums, KSums, KMaxListBytes, [this] {
            Fetch(FBase + QLatin1Char('/') + KSumsSig, KSumsSig, KMaxListBytes, [this] { CheckSignature(); });
        });
    } else {
        const QString asset = RuntimeAsset();
        if (asset.isEmpty())
            return later(QStringLiteral("deno publishes no release for this machine (%1)")
                             .arg(QSysInfo::currentCpuArchitecture()));
        Fetch(FBase + QLatin1Char('/') + asset + QStringLiteral(".sha256sum"), QStringLiteral("sum"),
              KMaxListBytes, [this, asset] {
                  QFile sum(Staged(QStringLiteral("sum")));
                  FExpectedSum =
                      sum.open(QIODevice::ReadOnly) ? ReleaseCheck::SingleSum(sum.read(4096)) : QString();
                  if (FExpectedSum.isEmpty())
                      return Fail(QStringLiteral("%1.sha256sum holds no SHA-256").arg(asset));
                  Fetch(FBase + QLatin1Char('/') + asset, QStringLiteral("runtime.zip"), KMaxRuntimeBytes,
                        [this] { CheckRuntimeArchive(); });
              });
    }
}

void TExtractorInstaller::Abort()
{
    FBusy = false;
    // Never called from the downloader's own events (Finish lets it go
    // first), so it goes at once: its worker is stopped and joined, also
    // when the program is ending.
    FDownloader.reset();
    if (FTool) {
        FTool->disconnect(this);
        FTool->kill();
        FTool->waitForFinished(5000);
        FTool.release()->deleteLater();
    }
    FCandidateRun.reset();
    FStaging.reset();
}

void TExtractorInstaller::Fetch(const QString& address, const QString& file, qint64 limit,
                                std::function<void()> next)
{
    const QString name = address.section(QLatin1Char('/'), -1);
    Step(TStep::Download, name);
    if (FDownloader)
        FDownloader.release()->deleteLater();
    FDownloader = std::make_unique<TSingleDownloader>();
    TRequestSettings request;
    request.URL = address;
    request.FileName = Staged(file);
    request.MaxFileBytes = limit;
    request.ReadTimeout = 60;
    FDownloader->SetSettings(request);
    FAnnounced = 0;
    FDownloader->OnProgress = [this, name](QObject*, qint64 total, qint64 done) {
        FAnnounced = total;
        Step(TStep::Download, name, done, total);
    };
    FDownloader->OnDoneFile = [this, next, file](QObject*, const QString&, qint64) {
        if (!QFileInfo(Staged(file)).isFile())
            return Fail(QStringLiteral("the download of %1 left no file").arg(file));
        next();
    };
    FDownloader->OnError = [this, address](QObject* sender) {
        const auto* downloader = static_cast<TSingleDownloader*>(sender);
        QString why = QStringLiteral("%1 cannot be downloaded: %2").arg(address, downloader->FailReason());
        // The fetcher names a failed write only as such; a disk too full for
        // the announced size is the usual cause (the part is gone by now).
        const QStorageInfo disk(ExtractorSetup::ManagedFolder());
        if (FAnnounced > 0 && disk.isValid() && disk.bytesAvailable() < FAnnounced)
            why += QStringLiteral(" (the disk holding %1 is full)").arg(ExtractorSetup::ManagedFolder());
        Fail(why);
    };
    FDownloader->GetFile();
}

void TExtractorInstaller::CheckSignature()
{
    Step(TStep::Signature);
    const QString keyFile = ReleaseKeyFile();
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("the release key %1 cannot be read: %2").arg(keyFile, key.errorString()));
    QString why;
    const QByteArray keyring = ReleaseCheck::DearmorPublicKey(key.read(1024 * 1024), &why);
    if (keyring.isEmpty())
        return Fail(QStringLiteral("the release key %1 cannot be used: %2").arg(keyFile, why));
    const QString keyringFile = Staged(QStringLiteral("release-key.gpg"));
    QFile out(keyringFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(keyring) != keyring.size() || !out.flush())
        return Fail(QStringLiteral("the release key cannot be written: %1").arg(out.errorString()));
    out.close();
    const QString home = Staged(QStringLiteral("gnupg"));
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    FTool = std::make_unique<QProcess>();
    FTool->setProcessChannelMode(QProcess::SeparateChannels);
    FTool->setStandardInputFile(QProcess::nullDevice());
    QProcess* tool = FTool.get();
    connect(tool, &QProcess::errorOccurred, this, [this, tool](QProcess::ProcessError error) {
        if (tool == FTool.get() && error == QProcess::FailedToStart)
            Fail(QStringLiteral("gpgv cannot be run (apt install gpgv): %1").arg(tool->errorString()));
    });
    connect(tool, &QProcess::finished, this, [this, tool](int code, QProcess::ExitStatus status) {
        if (tool != FTool.get())
            return;
        const QByteArray verdict = tool->readAllStandardOutput();
        const QString said =
            QString::fromUtf8(tool->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        FTool.release()->deleteLater();
        if (status != QProcess::NormalExit || code != 0 || !ReleaseCheck::SignatureGood(verdict))
            return Fail(QStringLiteral("the signature of SHA2-256SUMS does not match the release key (%1)")
                            .arg(said.isEmpty() ? QStringLiteral("gpgv ended with %1").arg(code) : said));
        CompareWithInstalled();
    });
    tool->start(QStringLiteral("gpgv"), {QStringLiteral("--homedir"), home, QStringLiteral("--status-fd"),
                                         QStringLiteral("1"), QStringLiteral("--keyring"), keyringFile,
                                         QStringLiteral("--"), Staged(KSumsSig), Staged(KSums)});
}

void TExtractorInstaller::CompareWithInstalled()
{
    QFile sums(Staged(KSums));
    FExpectedSum = sums.open(QIODevice::ReadOnly)
                       ? ReleaseCheck::SumFor(sums.read(KMaxListBytes), KExtractorAsset)
                       : QString();
    if (FExpectedSum.isEmpty())
        return Fail(QStringLiteral("the signed SHA2-256SUMS names no single file \"yt-dlp\""));
    // The copy in place may be this release already.
    const QString installed = FinalPath();
    if (QFileInfo(installed).isFile() && ReleaseCheck::FileSha256(installed) == FExpectedSum) {
        TInstallOutcome outcome;
        outcome.Ok = true;
        outcome.AlreadyCurrent = true;
        outcome.Path = installed;
        return Finish(outcome);
    }
    Fetch(FBase + QLatin1Char('/') + KExtractorAsset, KCandidate, KMaxExtractorBytes,
          [this] { CheckExtractorFile(); });
}

void TExtractorInstaller::CheckExtractorFile()
{
    Step(TStep::Checksum);
    QString why;
    const QString sum = ReleaseCheck::FileSha256(Staged(KCandidate), &why);
    if (sum.isEmpty())
        return Fail(QStringLiteral("the downloaded file cannot be read: %1").arg(why));
    if (sum != FExpectedSum)
        return Fail(
            QStringLiteral("the downloaded yt-dlp does not match its checksum in the signed SHA2-256SUMS"));
    TryCandidate();
}

void TExtractorInstaller::CheckRuntimeArchive()
{
    Step(TStep::Checksum);
    QString why;
    const QString sum = ReleaseCheck::FileSha256(Staged(QStringLiteral("runtime.zip")), &why);
    if (sum.isEmpty())
        return Fail(QStringLiteral("the downloaded file cannot be read: %1").arg(why));
    if (sum != FExpectedSum)
        return Fail(QStringLiteral("the downloaded %1 does not match its .sha256sum").arg(RuntimeAsset()));
    Unpack();
}

void TExtractorInstaller::Unpack()
{
    Step(TStep::Unpack);
    // python3 is needed for the extractor anyway; its zipfile module reads the
    // archive. The paths are arguments, the script is fixed.
    static const QString script =
        QStringLiteral("import shutil, sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "i = z.getinfo('deno')\n"
                       "if i.file_size > int(sys.argv[3]): sys.exit('deno in the archive is too large')\n"
                       "with z.open(i) as s, open(sys.argv[2], 'xb') as d: shutil.copyfileobj(s, d)\n");
    FTool = std::make_unique<QProcess>();
    FTool->setStandardInputFile(QProcess::nullDevice());
    QProcess* tool = FTool.get();
    connect(tool, &QProcess::errorOccurred, this, [this, tool](QProcess::ProcessError error) {
        if (tool == FTool.get() && error == QProcess::FailedToStart)
            Fail(QStringLiteral("python3 cannot be run: %1").arg(tool->errorString()));
    });
    connect(tool, &QProcess::finished, this, [this, tool](int code, QProcess::ExitStatus status) {
        if (tool != FTool.get())
            return;
        const QString said =
            QString::fromUtf8(tool->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        FTool.release()->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            return Fail(QStringLiteral("deno cannot be taken out of the archive: %1").arg(said.left(300)));
        TryCandidate();
    });
    tool->start(QStringLiteral("python3"),
                {QStringLiteral("-I"), QStringLiteral("-c"), script, Staged(QStringLiteral("runtime.zip")),
                 Staged(KCandidate), QString::number(KMaxRuntimeBytes)});
}

void TExtractorInstaller::TryCandidate()
{
    Step(TStep::Try);
    const QString candidate = Staged(KCandidate);
    if (!QFile::setPermissions(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther))
        return Fail(QStringLiteral("the new release cannot be made executable"));
    FCandidateRun = std::make_unique<TExtractorProcess>();
    FCandidateRun->SetProgram(candidate);
    FCandidateRun->SetTimeLimitMs(KToolTimeLimitMs);
    FCandidateRun->SetMaxAnswerBytes(64 * 1024);
    FCandidateRun->OnFinished = [this](const TExtractorResult& result) {
        const QString answer = QString::fromUtf8(result.Output).trimmed().section(QLatin1Char('\n'), 0, 0);
        QTimer::singleShot(0, this, [this, result, answer] {
            FCandidateRun.reset();
            if (!result.Ok)
                return Fail(QStringLiteral("the new release does not start (%1); the old one stays in use")
                                .arg(result.Reason));
            if (FWhat == TWhat::Extractor && ExtractorChoice::ParseExtractorVersion(answer).isEmpty())
                return Fail(
                    QStringLiteral("the new release answers no version (\"%1\"); the old one stays in use")
                        .arg(answer.left(100)));
            if (FWhat == TWhat::Runtime &&
                !ExtractorChoice::RuntimeGoodEnough(ExtractorChoice::TRuntimeKind::Deno, answer))
                return Fail(
                    QStringLiteral("the downloaded deno is not 2.3 or newer (\"%1\")").arg(answer.left(100)));
            Install(FWhat == TWhat::Extractor
                        ? answer
                        : ExtractorChoice::RuntimeVersion(ExtractorChoice::TRuntimeKind::Deno, answer));
        });
    };
    FCandidateRun->Start({QStringLiteral("--version")});
}

void TExtractorInstaller::Install(const QString& version)
{
    Step(TStep::Install);
    const QString candidate = Staged(KCandidate);
    const QString target = FinalPath();
    const QString previous = target + QStringLiteral(".previous");
    if (!SyncFile(candidate))
        return Fail(QStringLiteral("the new release cannot be written to the disk: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The old copy stays beside it; a hard link costs no space.
    if (QFileInfo(target).isFile()) {
        ::unlink(QFile::encodeName(previous).constData());
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(previous).constData()) != 0)
            QFile::copy(target, previous);
    }
    if (std::rename(QFile::encodeName(candidate).constData(), QFile::encodeName(target).constData()) != 0)
        return Fail(QStringLiteral("the new release cannot be put in place: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    SyncFolder(QFileInfo(target).absolutePath());
    TInstallOutcome outcome;
    outcome.Ok = true;
    outcome.Path = target;
    outcome.Version = version;
    Finish(outcome);
}

void TExtractorInstaller::Fail(const QString& why)
{
    if (!FBusy)
        return;
    TInstallOutcome outcome;
    outcome.Reason = why;
    Finish(outcome);
}

void TExtractorInstaller::Finish(TInstallOutcome outcome)
{
    if (!FBusy)
        return;
    FBusy = false;
    if (FDownloader)
        FDownloader.release()->deleteLater();
    if (FTool)
        FTool.release()->deleteLater();
    FStaging.reset();
    if (OnFinished) {
        const auto handler = OnFinished;
        handler(outcome);
    }
}
