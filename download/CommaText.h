// Comma text: string list lines joined with ",", a line holding a blank, a
// comma, a double quotation mark or a control character (or nothing) enclosed
// in double quotation marks with inner ones doubled. The reader also takes
// blanks between unquoted items as separators, as that format always has.
#pragma once

#include <QString>
#include <QStringList>
#include <QUtf8StringView>

QString ToCommaText(const QStringList& lines);
// The same added to text, for a writer that reuses one string.
void AppendCommaText(QString& text, const QStringList& lines);
QStringList FromCommaText(const QString& text);
QStringList FromCommaText(QStringView text);
QStringList FromCommaText(QUtf8StringView text);
