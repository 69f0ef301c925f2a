// The program's command line: switch letters written with "-" or "/" in any
// case, and the document argument.
#pragma once

#include <QString>
#include <QStringList>

class TKTCommandLine
{
public:
    // args: the arguments without the program's own name.
    explicit TKTCommandLine(QStringList args) : m_args(std::move(args)) {}

    const QStringList& Arguments() const { return m_args; }
    bool HasSwitch(QChar letter) const;
    // The first argument when it is not switch-like; empty otherwise.
    QString DocumentArgument() const;

    // "--help" anywhere: print Usage and end, before anything else happens.
    bool AsksForHelp() const { return m_args.contains(QLatin1String("--help")); }
    // The switches the start-up knows, one per line, for "--help" and the manual.
    static QString Usage(const QString& programName);

    // "-x…" is switch-like; so is "/x…" unless it is a path (has a further "/").
    static bool IsSwitchLike(const QString& arg);

private:
    QStringList m_args;
};
