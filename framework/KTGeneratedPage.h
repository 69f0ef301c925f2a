// Showing a page the program built. A small page goes straight into the
// view; one too large for that (the view takes about 2 MB of it, percent-
// encoded, and shows nothing beyond) is written to a private file and loaded
// from there, with the same base for its relative addresses.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEngineView;

namespace GeneratedPage {

// Pages whose percent-encoded or base64 text is longer go through a file.
inline constexpr qsizetype KMaxDirectBytes = 1536 * 1024;

bool NeedsFile(const QString& html);
// html as UTF-8 with a <base> element for base at the start of its head (or
// of the text, when it has none), so that it resolves as it would in place.
QByteArray WithBase(const QString& html, const QUrl& base);
// Shows html in view, directly or through a file of its own in a folder
// only this user reads, which goes with the next page or at exit.
// False when the file could not be written (nothing changes then).
bool Show(QWebEngineView* view, const QString& html, const QUrl& base, QString* error = nullptr);

} // namespace GeneratedPage
