// The words of the program's pages. One template serves every language: where
// it shows words it holds a word marker, "{#" + an application string key +
// "}" (e.g. "{#Page.Result.Play}"), and the current language gives the words,
// the built-in English ones where it has none. The words are filled in before
// the template engine reads the template, so nothing a page shows from outside
// is ever taken for a word marker, and the engine's own markers (which a word
// marker never matches) are left to it.
#pragma once

#include "BrowseInterfaces.h"

#include <QString>
#include <QStringList>

class TAshTpl;

// text with every word marker replaced by its words, which are markup as the
// template's own text is. A marker whose key no language knows stays as it
// stands, so that a missing word shows on the page instead of a gap.
QString FillPageWords(const QString& text, const IAppStrings& strings);
// The keys of the word markers in text, each once, in order of appearance.
QStringList PageWordKeys(const QString& text);
// Loads the template at path with its words filled in; false (and an empty
// template) when the file cannot be read.
bool LoadPageTemplate(TAshTpl& tpl, const QString& path, const IAppStrings& strings);
// The program's own page at templatePath made ready to load as a file (the
// welcome and loading pages, which no builder renders): the template itself
// when it shows no word markers (a language's own page), else a copy with
// its words filled in, of the same file name, in a folder only this user
// reads that goes at exit. Where the copy cannot be written, the template
// itself, which then shows its markers rather than nothing.
QString PageFileWithWords(const QString& templatePath, const IAppStrings& strings);
