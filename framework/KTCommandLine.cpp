#include "KTCommandLine.h"

bool TKTCommandLine::IsSwitchLike(const QString& arg)
{
    if (arg.startsWith(QLatin1Char('-')))
        return true;
    // On this platform "/" also begins every absolute path; a path to hand
    // over always has a second "/", a switch never does.
    return arg.startsWith(QLatin1Char('/')) && arg.indexOf(QLatin1Char('/'), 1) < 0;
}

bool TKTCommandLine::HasSwitch(QChar letter) const
{
    for (const QString& arg : m_args) {
        if (arg.size() == 2 && (arg.at(0) == QLatin1Char('-') || arg.at(0) == QLatin1Char('/')) &&
            arg.at(1).toLower() == letter.toLower())
            return true;
    }
    return false;
}

QString TKTCommandLine::DocumentArgument() const
{
    if (m_args.isEmpty() || m_args.first().isEmpty() || IsSwitchLike(m_args.first()))
        return QString();
    return m_args.first();
}
