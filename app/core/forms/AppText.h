// The application's named texts, as the language file translates them.
#pragma once

#include <QString>

// An untranslated key (or no engine yet) reads as english.
QString AppText(const QString& key, const QString& english);
