// TExtractorInstaller: gets the extractor's current release, or the deno
// JavaScript runtime, into the managed folder (ExtractorSetup), checked
// before anything carries the final name or runs:
// - the extractor: "SHA2-256SUMS" and its signature ("SHA2-256SUMS.sig"),
//   checked by gpgv against the configured release key, then the "yt-dlp"
//   file's SHA-256 against its line in the signed list;
// - deno: its release zip for this machine and the ".sha256sum" published
//   beside it (deno's releases are not signed), the binary taken out with
//   python3's zipfile.
// The new file must answer "--version" under a temporary name; only then it
// replaces the old one by a rename (the old one is kept beside it as
// "<name>.previous"). Every failure leaves the old one in use and says why.
// The addresses and the key come from the program's own settings only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;
class TExtractorProcess;
class TSingleDownloader;

struct TInstallOutcome
{
    bool Ok = false;
    bool AlreadyCurrent = false; // the release was the copy in place
    QString Reason;              // why it was refused
    QString Path;                // the installed file
    QString Version;             // its "--version" answer
};

class TExtractorInstaller : public QObject
{
    Q_OBJECT
public:
    enum class TWhat
    {
        Extractor,
        Runtime,
    };

    static constexpr qint64 KMaxListBytes = 1024 * 1024;
    static constexpr qint64 KMaxExtractorBytes = 256 * 1024 * 1024;
    static constexpr qint64 KMaxRuntimeBytes = 512 * 1024 * 1024;

    explicit TExtractorInstaller(QObject* parent = nullptr);
    ~TExtractorInstaller() override; // aborts; OnFinished is not called

    // The release addresses ("Extractor.ReleaseURL", "Extractor.RuntimeURL"
    // or the official ones) and the key file ("Extractor.ReleaseKey", else
    // the shipped copy), as the settings give them.
    static QString ReleaseBase();
    static QString RuntimeBase();
    static QString ReleaseKeyFile();
    // "deno-x86_64-unknown-linux-gnu.zip" or the aarch64 one; empty elsewhere.
    static QString RuntimeAsset();
    // https anywhere, plain http only on this machine.
    static bool IsAllowedReleaseAddress(const QString& address);

    void Start(TWhat what);
    void Abort();
    bool Busy() const { return FBusy; }

    enum class TStep
    {
        Download, // name: the file
        Signature,
        Checksum,
        Unpack,
        Try,
        Install,
    };
    // What is being fetched or checked; total is 0 when unknown.
    std::function<void(TStep step, const QString& name, qint64 done, qint64 total)> OnProgress;
    std::function<void(const TInstallOutcome&)> OnFinished;

private:
    void Fetch(const QString& address, const QString& file, qint64 limit, std::function<void()> next);
    void CheckSignature();
    void CompareWithInstalled();
    void CheckExtractorFile();
    void CheckRuntimeArchive();
    void Unpack();
    void TryCandidate();
    void Install(const QString& version);
    void Fail(const QString& why);
    void Finish(TInstallOutcome outcome);
    void Step(TStep step, const QString& name = QString(), qint64 done = 0, qint64 total = 0);
    QString Staged(const QString& name) const;
    QString FinalPath() const;

    TWhat FWhat = TWhat::Extractor;
    bool FBusy = false;
    QString FBase;
    QString FExpectedSum;
    qint64 FAnnounced = 0; // the size the answer being fetched announced
    std::unique_ptr<QTemporaryDir> FStaging;
    std::unique_ptr<TSingleDownloader> FDownloader;
    std::unique_ptr<QProcess> FTool;
    std::unique_ptr<TExtractorProcess> FCandidateRun;
};
