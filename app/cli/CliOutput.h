// What the command-line tool writes: result lines on standard output,
// messages on standard error, each line whole.
#pragma once

#include <QString>
#include <QStringList>

// Text from remote pages made safe for one output line: tabs, line breaks
// and other control characters (terminal escapes among them) become spaces.
QString OneLine(const QString& text);
// A path for one output line that a script can still take back: "\\" for a
// backslash, "\n", "\t", "\r" and "\xHH" (or "\uHHHH") for the other control
// characters; every other character as it is.
QString PrintablePath(const QString& path);
// Fields joined by tabs, each made safe with OneLine.
void PrintRow(const QStringList& fields);
void PrintLine(const QString& line);
// "tunewell-cli: " + message on standard error.
void PrintError(const QString& message);
