// The web engine's command-line switches: the program's own joined to those a
// user sets in QTWEBENGINE_CHROMIUM_FLAGS, so that neither loses the other's.
// QtCore only.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

// userFlags with each of ours appended that names a switch the user did not
// set; a user's own value for a switch wins.
QByteArray MergeEngineFlags(const QByteArray& userFlags, const QByteArrayList& ours);

// The switches the program runs its pages with.
QByteArrayList ProgramEngineFlags();

// Puts the merged switches into QTWEBENGINE_CHROMIUM_FLAGS; before any web
// engine object exists.
void ApplyProgramEngineFlags();
