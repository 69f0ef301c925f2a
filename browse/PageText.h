// Text placed into the program's own pages. Everything cut out of a remote
// page passes through these before it reaches a template, so that it shows as
// text and cannot add elements, attributes or scripts.
#pragma once

#include <QString>

// & < > " ' as character references.
QString EscapeHtml(const QString& text);
// As EscapeHtml, but a well-formed character reference ("&amp;", "&#39;",
// "&#x2F;") stays as it is: the site already escaped it, and escaping it a
// second time would show the reference instead of its character.
QString EscapeHtmlKeepReferences(const QString& text);
// The text of an HTML fragment: every tag removed, then escaped as above.
QString HtmlFragmentText(const QString& html);
// A value for a parameter of a command link: percent-encoded as UTF-8, so it
// cannot end its parameter or add another, then escaped for the attribute.
QString LinkParameter(const QString& value);
