// Which extractor and JavaScript runtime this program runs, found in the
// background (TExtractorCheck) and remembered for the process, so that a run
// of the extractor can name the runtime without asking anything first.
// The command comes from the user's settings, the managed copy from the user
// data folder; neither from a remote answer.
#pragma once

#include "ExtractorChoice.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TExtractorProcess;

struct TExtractorFacts
{
    bool Known = false; // a check has run
    ExtractorChoice::TSource Source = ExtractorChoice::TSource::Path;
    QString Program;   // as started: a path or a name on PATH
    QString Path;      // the file it runs from; empty when not found
    QDateTime Changed; // the file's time when it was asked
    QString Version;   // its "--version" answer; empty when it gave none
    QString Reason;    // why it gave none
    QString MinVersion;
    bool RuntimeFound = false;
    ExtractorChoice::TRuntimeKind RuntimeKind = ExtractorChoice::TRuntimeKind::Deno;
    QString RuntimePath;
    QString RuntimeVersion;
    ExtractorChoice::TState State = ExtractorChoice::TState::NotFound;
};

// The program to start for a run of the extractor and the arguments that
// come before a run's own.
struct TExtractorLaunch
{
    QString Program;
    QStringList Arguments;
};

namespace ExtractorSetup {

// The program's own copies: "extractor/" in the per-user data folder (also
// when the settings live in the all-users folder).
QString ManagedFolder();
QString ManagedExtractor(); // ManagedFolder()/yt-dlp
QString ManagedRuntime();   // ManagedFolder()/deno
ExtractorChoice::TPick Pick();
// The minimum version the site needs, as the settings give it now.
QString MinVersion();
// Pick()'s program, and the runtime's arguments when a check (of this
// process, else the last one's record in the managed folder) found one and
// found this very extractor new enough to take them.
TExtractorLaunch Launch();
void Remember(const TExtractorFacts& facts);
TExtractorFacts Known();
void Forget();

} // namespace ExtractorSetup

// Asks the chosen extractor and the runtimes for their versions, one process
// at a time, never blocking the thread; Finished once, with Facts() remembered
// for the process.
class TExtractorCheck : public QObject
{
    Q_OBJECT
public:
    explicit TExtractorCheck(QObject* parent = nullptr);
    ~TExtractorCheck() override;

    void Start();
    bool Busy() const { return FRun != nullptr; }
    const TExtractorFacts& Facts() const { return FFacts; }

signals:
    void Finished();

private:
    void AskNextRuntime();
    void Done();

    std::unique_ptr<TExtractorProcess> FRun;
    TExtractorFacts FFacts;
    QList<ExtractorChoice::TRuntimeCandidate> FCandidates;
    int FNext = 0;
};
