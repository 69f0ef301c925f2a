// TExtractorProcess: runs the configured external extractor ("Extractor.Command",
// yt-dlp by default) once, without a shell, and hands back its JSON answer
// or why there is none. The answer has a size limit and the run a time
// limit; past either, and when the object goes, the process and its children
// are killed. Never blocks the thread it lives on.
#pragma once

#include "ExtractorTrouble.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTimer;

struct TExtractorResult
{
    bool Ok = false;
    QByteArray Output; // standard output: the JSON answer
    // What a failed run wrote all the same: in a run over several addresses,
    // the answers of those that did not fail.
    QByteArray PartialOutput;
    // Why the run failed: the extractor's own error line, "not found", the
    // time or size limit.
    QString Reason;
    bool NotFound = false;
    QString Program; // the program as configured
    // What the failure was about (a bot check, no connection...), and the
    // extractor's warnings (without "WARNING:"), also after success.
    EExtractorTrouble Trouble = EExtractorTrouble::KNone;
    QStringList Warnings;
    // Every "ERROR:" line, in order (one an address that failed, in a run over several).
    QStringList ErrorLines;
};

class TExtractorProcess : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 KMaxAnswerBytes = 16 * 1024 * 1024;

    explicit TExtractorProcess(QObject* parent = nullptr);
    ~TExtractorProcess() override; // kills a run in progress; OnFinished is not called

    // The program to run (never empty: "Extractor.Command", else the managed
    // copy, else yt-dlp on PATH), its time limit in seconds
    // ("Extractor.TimeLimit", 60 when absent or out of range).
    static QString ConfiguredProgram();
    static int ConfiguredTimeLimit();

    // Arguments that resolve one video's media address (formats reachable
    // over plain HTTP(S) first, sound before picture), and that list a page's
    // entries (items first to last, 1-based; 0 for all). The address comes
    // after "--", so it can never be taken for an option.
    // withCookies: the browser of "Extractor.CookiesFromBrowser" lends its
    // cookies (CookieArguments), for addresses the site guards.
    static QStringList VideoArguments(const QString& address, bool withCookies = false);
    // "--cookies-from-browser" and the configured browser; none when no
    // (or no sensible) browser is configured.
    static QStringList CookieArguments();
    // The arguments with CookieArguments before the "--" that ends the options.
    static QStringList WithCookies(const QStringList& arguments);
    // A browser for this process's runs instead of the setting's (the
    // command line's --cookies-from-browser); empty: the setting's again.
    static void SetCookieBrowserForRun(const QString& browser);
    static QStringList ListArguments(const QString& address, int first = 0, int last = 0);
    // Several addresses in one run: one JSON answer a line, in their order.
    static QStringList ListArguments(const QStringList& addresses, int first = 0, int last = 0);
    // Several videos' media addresses in one run (VideoArguments' choice of
    // format): one JSON line a video, in their order, none for one that fails.
    static QStringList VideosArguments(const QStringList& addresses);
    // "--use-extractors" with the site's own extractors when every address
    // lies on the site (Extractor.SiteAddress); else nothing.
    static QStringList SiteExtractorArguments(const QStringList& addresses);
    // How many runs may resolve addresses ahead at once ("Extractor.Parallel", 2; 1 to 8).
    static int ConfiguredParallel();

    // The warnings that matter (NotableWarnings) of the last run in this
    // process that had any, for the extractor's state; empty before.
    static QStringList LastNotableWarnings();

    // What to tell a user when the extractor cannot be used.
    static QString InstallAdvice();

    // Starts a run with the chosen program and the runtime it was found to
    // take (ExtractorSetup::Launch), or SetProgram's program with the
    // arguments alone; a run in progress is dropped first.
    void Start(const QStringList& arguments);
    void Abort();
    bool Busy() const { return FProcess != nullptr; }

    void SetProgram(const QString& v) { FProgram = v; }
    void SetTimeLimitMs(int v) { FTimeLimitMs = v; }
    void SetMaxAnswerBytes(qint64 v) { FMaxAnswerBytes = v; }

    // Called once per run that was not aborted, on this object's thread.
    std::function<void(const TExtractorResult&)> OnFinished;
    // Called for each whole line of the answer as it comes (one video of a
    // run over several), before OnFinished; must not start or end a run.
    std::function<void(const QByteArray& line)> OnAnswerLine;

private:
    void ReadOutput();
    void ReadErrors();
    void Ended(bool crashed, int exitCode);
    void Fail(const QString& why, bool notFound = false);
    // Stops the run; later: its objects go from the event loop, as the
    // caller may be one of their signals.
    void Kill(bool later = true);
    void Deliver(TExtractorResult result);

    QString FProgram;
    QString FRunProgram;
    int FTimeLimitMs = -1;
    qint64 FMaxAnswerBytes = KMaxAnswerBytes;
    std::unique_ptr<QProcess> FProcess;
    // The run's process group: what it started may outlive it.
    qint64 FGroup = 0;
    std::unique_ptr<QTimer> FTimer;
    QByteArray FOutput;
    qsizetype FLinesSeen = 0; // the part of FOutput handed to OnAnswerLine
    QByteArray FErrors;       // the last part of standard error
};

// The extractor's version ("2023.03.04") and the path it runs from, asked
// in the background; both empty when it cannot be run.
class TExtractorVersion : public QObject
{
    Q_OBJECT
public:
    explicit TExtractorVersion(QObject* parent = nullptr);
    ~TExtractorVersion() override;

    // Path of the program as the system finds it; empty when it does not.
    static QString FindProgram(const QString& program);

    void Start(const QString& program = QString());
    QString Version() const { return FVersion; }
    QString Path() const { return FPath; }
    QString Reason() const { return FReason; }

signals:
    void Finished();

private:
    std::unique_ptr<TExtractorProcess> FRun;
    QString FVersion;
    QString FPath;
    QString FReason;
};
