// Text that came from outside (a server's status text, a page's title) made
// fit to be shown where markup or line breaks would do harm.
#pragma once

#include <QString>

// One line of a message: control characters become spaces, and a text longer
// than maxChars is cut on a character boundary and ends in "...".
QString OneLineText(const QString& text, int maxChars);
// The same for each line of a desktop notification, which a notification
// service may read as markup: "<", ">" and "&" become look-alike characters
// that never are.
QString NotificationText(const QString& text, int maxChars);
