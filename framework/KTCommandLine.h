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

    // "-x…" is switch-like; so is "/x…" unless it is a path (has a further "/").
    static bool IsSwitchLike(const QString& arg);

private:
    QStringList m_args;
};
