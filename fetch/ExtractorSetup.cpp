#include "ExtractorSetup.h"

#include "ExtractorProcess.h"
#include "FetchSettingKeys.h"
#include "KTSettings.h"
#include "KTTempNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

using namespace ExtractorChoice;

namespace {

constexpr int KVersionTimeLimitMs = 30000;

QMutex g_lock;
TExtractorFacts g_known;

bool Runnable(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

QDateTime ChangedTime(const QString& path)
{
    return path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
}

// What the last check found, for the next process: a run of the tool starts
// the extractor without asking its version first. Keyed by the file's time,
// so a replaced extractor is asked again.
QString FactsFile()
{
    return ExtractorSetup::ManagedFolder() + QStringLiteral("/checked.ini");
}

void SaveFacts(const TExtractorFacts& facts)
{
    if (!QDir().mkpath(ExtractorSetup::ManagedFolder()))
        return;
    const QString temp = FactsFile() + QStringLiteral(".new");
    {
        QSettings file(temp, QSettings::IniFormat);
        file.clear();
        file.setValue(QStringLiteral("Path"), facts.Path);
        file.setValue(QStringLiteral("Changed"), facts.Changed.toMSecsSinceEpoch());
        file.setValue(QStringLiteral("Version"), facts.Version);
        file.setValue(QStringLiteral("RuntimeFound"), facts.RuntimeFound);
        file.setValue(QStringLiteral("RuntimeKind"), int(facts.RuntimeKind));
        file.setValue(QStringLiteral("RuntimePath"), facts.RuntimePath);
        file.setValue(QStringLiteral("RuntimeVersion"), facts.RuntimeVersion);
        file.sync();
        if (file.status() != QSettings::NoError)
            return;
    }
    if (!TempNames::Publish(temp, FactsFile()))
        QFile::remove(temp);
}

TExtractorFacts LoadFacts()
{
    TExtractorFacts facts;
    if (!QFileInfo(FactsFile()).isFile())
        return facts;
    QSettings file(FactsFile(), QSettings::IniFormat);
    facts.Path = file.value(QStringLiteral("Path")).toString();
    facts.Changed = QDateTime::fromMSecsSinceEpoch(file.value(QStringLiteral("Changed")).toLongLong());
    facts.Version = file.value(QStringLiteral("Version")).toString();
    facts.RuntimeFound = file.value(QStringLiteral("RuntimeFound")).toBool();
    const int kind = file.value(QStringLiteral("RuntimeKind")).toInt();
    facts.RuntimeKind =
        kind >= 0 && kind <= int(TRuntimeKind::QuickJs) ? TRuntimeKind(kind) : TRuntimeKind::Deno;
    facts.RuntimePath = file.value(QStringLiteral("RuntimePath")).toString();
    facts.RuntimeVersion = file.value(QStringLiteral("RuntimeVersion")).toString();
    facts.Known = !facts.Path.isEmpty();
    return facts;
}

} // namespace

namespace ExtractorSetup {

QString ManagedFolder()
{
    // Always the person's own folder, never the all-users one: a program
    // another account could replace is not run.
    return QDir(GetSettings()->UserDataPathCurrentUser()).filePath(QStringLiteral("extractor"));
}

QString ManagedExtractor()
{
    return ManagedFolder() + QStringLiteral("/yt-dlp");
}

QString ManagedRuntime()
{
    return ManagedFolder() + QStringLiteral("/deno");
}

TPick Pick()
{
    const QString managed = ManagedExtractor();
    return PickExtractor(GetSettings()->GetSettingString(FetchKey::ExtractorCommand), managed,
                         Runnable(managed));
}

QString MinVersion()
{
    TKTSettings* settings = GetSettings();
    return EffectiveMinVersion(settings->GetShippedString(FetchKey::ExtractorMinVersion),
                               settings->GetSettingString(FetchKey::ExtractorMinVersion));
}

TExtractorLaunch Launch()
{
    const TPick pick = Pick();
    TExtractorLaunch launch{pick.Program, {}};
    TExtractorFacts known = Known();
    if (!known.Known)
        known = LoadFacts();
    if (!known.Known || !known.RuntimeFound || !TakesRuntimeArguments(known.Version))
        return launch;
    const QString path = TExtractorVersion::FindProgram(pick.Program);
    // Only for the very file that was asked: a replaced one may be older.
    if (path.isEmpty() || path != known.Path || ChangedTime(path) != known.Changed ||
        !Runnable(known.RuntimePath))
        return launch;
    launch.Arguments = RuntimeArguments(known.RuntimeKind, known.RuntimePath);
    return launch;
}

void Remember(const TExtractorFacts& facts)
{
    QMutexLocker lock(&g_lock);
    g_known = facts;
    if (facts.Known)
        SaveFacts(facts);
}

TExtractorFacts Known()
{
    QMutexLocker lock(&g_lock);
    return g_known;
}

void Forget()
{
    Remember(TExtractorFacts());
}

} // namespace ExtractorSetup

TExtractorCheck::TExtractorCheck(QObject* parent) : QObject(parent) {}

TExtractorCheck::~TExtractorCheck() = default;

void TExtractorCheck::Start()
{
    const TPick pick = ExtractorSetup::Pick();
    FFacts = TExtractorFacts();
    FFacts.Source = pick.Source;
    FFacts.Program = pick.Program;
    FFacts.Path = TExtractorVersion::FindProgram(pick.Program);
    FFacts.Changed = ChangedTime(FFacts.Path);
    FFacts.MinVersion = ExtractorSetup::MinVersion();

    FCandidates.clear();
    FNext = 0;
    QStringList seen;
    const auto add = [&](TRuntimeKind kind, const QString& path) {
        const QString real = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real) || !Runnable(path))
            return;
        seen << real;
        FCandidates.append({kind, path, {}});
    };
    add(TRuntimeKind::Deno, ExtractorSetup::ManagedRuntime());
    add(TRuntimeKind::Deno, QStandardPaths::findExecutable(QStringLiteral("deno")));
    add(TRuntimeKind::Node, QStandardPaths::findExecutable(QStringLiteral("node")));
    add(TRuntimeKind::Node, QStandardPaths::findExecutable(QStringLiteral("nodejs")));
    add(TRuntimeKind::QuickJs, QStandardPaths::findExecutable(QStringLiteral("qjs")));

    FRun = std::make_unique<TExtractorProcess>();
    FRun->SetProgram(pick.Program);
    FRun->SetTimeLimitMs(KVersionTimeLimitMs);
    FRun->SetMaxAnswerBytes(64 * 1024);
    FRun->OnFinished = [this](const TExtractorResult& result) {
        if (result.Ok)
            FFacts.Version =
                QString::fromUtf8(result.Output).trimmed().section(QLatin1Char('\n'), 0, 0).left(100);
        else
            FFacts.Reason = result.Reason;
        QTimer::singleShot(0, this, &TExtractorCheck::AskNextRuntime);
    };
    FRun->Start({QStringLiteral("--version")});
}

void TExtractorCheck::AskNextRuntime()
{
    if (FNext >= FCandidates.size())
        return Done();
    const TRuntimeCandidate& candidate = FCandidates[FNext];
    FRun = std::make_unique<TExtractorProcess>();
    FRun->SetProgram(candidate.Path);
    FRun->SetTimeLimitMs(KVersionTimeLimitMs);
    FRun->SetMaxAnswerBytes(64 * 1024);
    FRun->OnFinished = [this](const TExtractorResult& result) {
        TRuntimeCandidate& asked = FCandidates[FNext];
        if (result.Ok)
            asked.Answer = QString::fromUtf8(result.Output);
        if (RuntimeGoodEnough(asked.Kind, asked.Answer)) {
            FFacts.RuntimeFound = true;
            FFacts.RuntimeKind = asked.Kind;
            FFacts.RuntimePath = asked.Path;
            FFacts.RuntimeVersion = RuntimeVersion(asked.Kind, asked.Answer);
            FNext = int(FCandidates.size());
        } else {
            ++FNext;
        }
        QTimer::singleShot(0, this, &TExtractorCheck::AskNextRuntime);
    };
    FRun->Start({QStringLiteral("--version")});
}

void TExtractorCheck::Done()
{
    FRun.reset();
    FFacts.Known = true;
    const bool found = !FFacts.Version.isEmpty();
    FFacts.State = JudgeState(found, FFacts.Version, FFacts.MinVersion, FFacts.RuntimeFound);
    // A release from before the runtime option needs none; only the minimum judges it.
    if (FFacts.State == TState::NoRuntime && !TakesRuntimeArguments(FFacts.Version) &&
        !TakesRuntimeArguments(FFacts.MinVersion))
        FFacts.State = TState::Current;
    ExtractorSetup::Remember(FFacts);
    emit Finished();
}
