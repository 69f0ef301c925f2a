#include "ExtractorChoice.h"

#include <QRegularExpression>

namespace ExtractorChoice {

namespace {

QList<int> Numbers(const QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    QList<int> parts;
    if (!m.hasMatch())
        return parts;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
        if (m.captured(i).isEmpty())
            break;
        bool ok = false;
        const int n = m.captured(i).toInt(&ok);
        if (!ok)
            return {};
        parts.append(n);
    }
    return parts;
}

} // namespace

QList<int> ParseExtractorVersion(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})(?:\\.(\\d{1,9}))?\\b"));
    return Numbers(text, pattern);
}

int CompareVersions(const QList<int>& a, const QList<int>& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = a.value(i, 0);
        const int y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsVersionText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}\\.\\d{1,2}\\.\\d{1,2}(\\.\\d{1,9})?$"));
    return pattern.match(text).hasMatch();
}

QString EffectiveMinVersion(const QString& shipped, const QString& stored)
{
    const QString a = IsVersionText(shipped.trimmed()) ? shipped.trimmed() : QString();
    const QString b = IsVersionText(stored.trimmed()) ? stored.trimmed() : QString();
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return CompareVersions(ParseExtractorVersion(b), ParseExtractorVersion(a)) > 0 ? b : a;
}

bool TakesRuntimeArguments(const QString& extractorVersion)
{
    const QList<int> v = ParseExtractorVersion(extractorVersion);
    return !v.isEmpty() && CompareVersions(v, ParseExtractorVersion(KRuntimeOptionSince)) >= 0;
}

TPick PickExtractor(const QString& configured, const QString& managedPath, bool managedUsable)
{
    if (!configured.trimmed().isEmpty())
        return {configured.trimmed(), TSource::Configured};
    if (managedUsable && !managedPath.isEmpty())
        return {managedPath, TSource::Managed};
    return {QStringLiteral("yt-dlp"), TSource::Path};
}

QString RuntimeName(TRuntimeKind kind)
{
    switch (kind) {
    case TRuntimeKind::Deno:
        return QStringLiteral("deno");
    case TRuntimeKind::Node:
        return QStringLiteral("node");
    case TRuntimeKind::QuickJs:
        return QStringLiteral("quickjs");
    }
    return {};
}

QString RuntimeVersion(TRuntimeKind kind, const QString& answer)
{
    const QString first = answer.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    QRegularExpression pattern;
    switch (kind) {
    case TRuntimeKind::Deno:
        pattern.setPattern(QStringLiteral("^deno (\\d+\\.\\d+(?:\\.\\d+)?)"));
        break;
    case TRuntimeKind::Node:
        pattern.setPattern(QStringLiteral("^v(\\d+\\.\\d+(?:\\.\\d+)?)$"));
        break;
    case TRuntimeKind::QuickJs: {
        static const QRegularExpression ng(QStringLiteral("QuickJS-ng version (\\d+\\.\\d+(?:\\.\\d+)?)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = ng.match(first);
        if (m.hasMatch())
            return QStringLiteral("ng ") + m.captured(1);
        pattern.setPattern(QStringLiteral("QuickJS version (\\d{4}-\\d{2}-\\d{2})"));
        break;
    }
    }
    const QRegularExpressionMatch m = pattern.match(first);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool RuntimeGoodEnough(TRuntimeKind kind, const QString& answer)
{
    const QString version = RuntimeVersion(kind, answer);
    if (version.isEmpty())
        return false;
    if (kind == TRuntimeKind::QuickJs) {
        if (version.startsWith(QLatin1String("ng ")))
            return true;
        // Dates in one fixed form compare as text.
        return version >= QLatin1String("2023-12-09");
    }
    QList<int> parts;
    for (const QString& p : version.split(QLatin1Char('.')))
        parts.append(p.toInt());
    const QList<int> least = kind == TRuntimeKind::Deno ? QList<int>{2, 3} : QList<int>{22};
    return CompareVersions(parts, least) >= 0;
}

int PickRuntime(const QList<TRuntimeCandidate>& candidates)
{
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].Path.isEmpty() && RuntimeGoodEnough(candidates[i].Kind, candidates[i].Answer))
            return int(i);
    }
    return -1;
}

QStringList RuntimeArguments(TRuntimeKind kind, const QString& path)
{
    return {QStringLiteral("--no-js-runtimes"), QStringLiteral("--js-runtimes"),
            RuntimeName(kind) + QLatin1Char(':') + path};
}

TState JudgeState(bool found, const QString& version, const QString& minVersion, bool runtimeFound)
{
    if (!found)
        return TState::NotFound;
    const QList<int> have = ParseExtractorVersion(version);
    const QList<int> least = ParseExtractorVersion(minVersion);
    if (!least.isEmpty() && (have.isEmpty() || CompareVersions(have, least) < 0))
        return TState::TooOld;
    if (!runtimeFound)
        return TState::NoRuntime;
    return TState::Current;
}

QString StateText(TState state)
{
    switch (state) {
    case TState::Current:
        return QStringLiteral("current");
    case TState::TooOld:
        return QStringLiteral("older than the site needs");
    case TState::NoRuntime:
        return QStringLiteral("no JavaScript runtime");
    case TState::NotFound:
        return QStringLiteral("not found");
    }
    return {};
}

} // namespace ExtractorChoice
