#include "KTCommandLine.h"

bool TKTCommandLine::IsSwitchLike(const QString& arg)
{
    // "/d" has no second slash and is a switch; "/home/a.mp3" has one and is a path.
    if (arg.startsWith(QLatin1Char('-')))
        return true;
    // On this platform "/" also begins every absolute path; a path to hand
    // over always has a second "/", a switch never does.
    return arg.startsWith(QLatin1Char('/')) && arg.indexOf(QLatin1Char('/'), 1) < 0;
}

qsizetype TKTCommandLine::EndOfSwitches() const
{
    return m_args.indexOf(QLatin1String("--"));
}

QStringList TKTCommandLine::Switches() const
{
    const qsizetype end = EndOfSwitches();
    return end < 0 ? m_args : m_args.first(end);
}

bool TKTCommandLine::AsksForHelp() const
{
    return Switches().contains(QLatin1String("--help"));
}

bool TKTCommandLine::HasSwitch(QChar letter) const
{
    for (const QString& arg : Switches()) {
        if (arg.size() == 2 && (arg.at(0) == QLatin1Char('-') || arg.at(0) == QLatin1Char('/')) &&
            arg.at(1).toLower() == letter.toLower())
            return true;
    }
    return false;
}

QString TKTCommandLine::DocumentArgument() const
{
    // After "--" the next argument is the document whatever it looks like.
    const qsizetype end = EndOfSwitches();
    if (end >= 0)
        return end + 1 < m_args.size() ? m_args.at(end + 1) : QString();
    if (m_args.isEmpty() || m_args.first().isEmpty() || IsSwitchLike(m_args.first()))
        return QString();
    return m_args.first();
}

QString TKTCommandLine::Usage(const QString& programName)
{
    return QStringLiteral(
               "usage: %1 [SWITCH]... [DOCUMENT]\n"
               "Switches begin with - or /, in any case:\n"
               "  -d      write the debug log (debug.log in the user data folder)\n"
               "  -h      start with the main window hidden\n"
               "  -s      stop the running instance\n"
               "  -r      stop the running instance, wait two seconds, start again\n"
               "  -a      a start by the desktop's autostart entry: only when App.Autorun is set\n"
               "  -i, -u  end at once, reading no settings\n"
               "  --help  print this text\n"
               "  --      ends the switches: the argument after it is the DOCUMENT\n"
               "A DOCUMENT (a first argument that is not a switch) goes to the running instance.\n")
        .arg(programName);
}
