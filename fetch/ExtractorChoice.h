// Which extractor and which JavaScript runtime to run, and whether they are
// good enough for the site: pure decisions over versions and what exists, so
// that every rule can be tried from a table.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ExtractorChoice {

// "2025.11.12" or a nightly "2025.11.12.232023" as numbers; empty when the
// text does not start with such a version.
QList<int> ParseExtractorVersion(const QString& text);
// <0, 0, >0; a missing part counts as 0, so "2025.11.12" == "2025.11.12.0".
int CompareVersions(const QList<int>& a, const QList<int>& b);
// The minimum the site needs: the stored value may raise the shipped one,
// never lower it; an unreadable value counts as absent.
QString EffectiveMinVersion(const QString& shipped, const QString& stored);
// Whether a remote answer may name this minimum (a plain date version).
bool IsVersionText(const QString& text);
// Releases from this one on take "--js-runtimes" (and need a runtime).
inline const QString KRuntimeOptionSince = QStringLiteral("2025.11.12");
bool TakesRuntimeArguments(const QString& extractorVersion);

enum class TSource
{
    Configured, // "Extractor.Command"
    Managed,    // the program's own copy in the user data folder
    Path,       // yt-dlp on PATH
};

struct TPick
{
    QString Program; // what to start: a path, or a name looked up on PATH
    TSource Source = TSource::Path;
};

// configured: the user's "Extractor.Command" (trimmed; empty when none);
// managedUsable: the managed copy exists and may be run.
TPick PickExtractor(const QString& configured, const QString& managedPath, bool managedUsable);

enum class TRuntimeKind
{
    Deno,
    Node,
    QuickJs,
};

struct TRuntimeCandidate
{
    TRuntimeKind Kind = TRuntimeKind::Deno;
    QString Path;
    QString Answer; // what "--version" printed; empty when it did not run
};

// The name the extractor knows the runtime by ("deno", "node", "quickjs").
QString RuntimeName(TRuntimeKind kind);
// The version a runtime's "--version" answer names, as printed ("2.3.1",
// "22.1.0", "2024-01-13", "ng 0.10.1"); empty when none.
QString RuntimeVersion(TRuntimeKind kind, const QString& answer);
// deno 2.3 or newer, node 22 or newer, QuickJS of 2023-12-09 or newer, any quickjs-ng.
bool RuntimeGoodEnough(TRuntimeKind kind, const QString& answer);
// The first good enough candidate, in the order given; -1 when none.
int PickRuntime(const QList<TRuntimeCandidate>& candidates);
// What names the runtime to the extractor: only it, at its path.
QStringList RuntimeArguments(TRuntimeKind kind, const QString& path);

enum class TState
{
    Current,
    TooOld,    // older than the site needs
    NoRuntime, // no JavaScript runtime
    NotFound,
};

// found: the extractor answered "--version" with version.
TState JudgeState(bool found, const QString& version, const QString& minVersion, bool runtimeFound);
// "current", "older than the site needs", "no JavaScript runtime", "not found".
QString StateText(TState state);

} // namespace ExtractorChoice
