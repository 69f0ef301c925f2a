// TExtractorStatusModel: what the extractor panel (and tunewell-cli's
// "extractor" commands) show and do: the extractor's path, version and
// state, getting or updating its release and the JavaScript runtime, the
// weekly check and the start's one notice. Everything runs in the background;
// the model only reports.
#pragma once

#include "ExtractorInstaller.h"
#include "ExtractorSetup.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class TExtractorStatusModel : public QObject
{
    Q_OBJECT
public:
    explicit TExtractorStatusModel(QObject* parent = nullptr);
    ~TExtractorStatusModel() override;

    // Asks the extractor and the runtimes for their versions.
    void Refresh();
    // Installs the extractor's current release (or finds it in place), or deno.
    void GetCurrent();
    void GetRuntime();
    bool Busy() const;
    bool Checked() const { return FFacts.Known; }
    const TExtractorFacts& Facts() const { return FFacts; }

    QString PathText() const;    // the file, or the program's name when none was found
    QString VersionText() const; // the version, or "-"
    QString StateText() const;   // translated
    // "Get the current extractor" until the managed copy is in use, then "Check for updates".
    QString ButtonText() const;
    bool NeedsAttention() const; // not found, or older than the site needs
    bool OffersRuntime() const;  // the extractor is fine but has no runtime
    QString RuntimeText() const; // "deno 2.3.1 (/path)" or that there is none

    static bool WeeklyCheckOn();
    static void SetWeeklyCheck(bool on);
    // A week (or more) since the last check, or never checked; never when off.
    static bool CheckDue(bool on, const QDateTime& last, const QDateTime& now);
    // When due and the managed copy is in use: checks (and updates) it now.
    bool StartWeeklyCheckIfDue(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // True once per user data folder, when the checked extractor needs attention.
    bool TakeStartNotice();

signals:
    void Changed();
    // percent: -1 while the total is unknown.
    void Progress(const QString& step, int percent);
    // An install ended, with what to tell the user; the facts are fresh by then.
    void Finished(bool ok, const QString& message);

private:
    void StartInstall(TExtractorInstaller::TWhat what);
    void Installed(const TInstallOutcome& outcome);
    void CheckDone();

    std::unique_ptr<TExtractorCheck> FCheck;
    std::unique_ptr<TExtractorInstaller> FInstaller;
    TExtractorFacts FFacts;
    TExtractorInstaller::TWhat FWhat = TExtractorInstaller::TWhat::Extractor;
    bool FFinishPending = false;
    bool FPendingOk = false;
    QString FPendingMessage;
};
