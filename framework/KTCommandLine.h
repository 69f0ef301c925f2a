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
    // Switches stand before "--" only.
    bool HasSwitch(QChar letter) const;
    // The first argument when it is not switch-like, or the argument after
    // "--" whatever it looks like; empty otherwise.
    QString DocumentArgument() const;

    // "--help" among the switches: print Usage and end, before anything else happens.
    bool AsksForHelp() const;
    // The switches the start-up knows, one per line, for "--help" and the manual.
    static QString Usage(const QString& programName);

    // "-x…" is switch-like; so is "/x…" unless it is a path (has a further "/").
    static bool IsSwitchLike(const QString& arg);

private:
    // Index of "--", -1 without one.
    qsizetype EndOfSwitches() const;
    QStringList Switches() const;

    QStringList m_args;
};
