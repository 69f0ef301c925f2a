// The debug log: plain text lines, some tagged, written only in debug mode.
// Safe to call from any thread; nothing is written while it is inactive.
#pragma once

#include <QString>

namespace KTDebugLog {

void SetActive(bool active);
bool IsActive();
// The file the log appends to; lines logged before a file is set are dropped.
void SetFileName(const QString& fileName);
QString FileName();
void Log(const QString& text, const QString& tag = QString());

} // namespace KTDebugLog
