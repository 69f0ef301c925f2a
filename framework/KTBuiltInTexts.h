// The built-in English texts: the framework's ("LibRes"), the message dialog's
// ("SkinRes") and the application's ("AppRes"), in the language file format.
// Every translation falls back to these.
#pragma once

#include <QString>

QString BuiltInLanguageData();
