// The application strings as the engine answers them (the current language
// over the built-in texts), or the built-in texts alone where no engine runs;
// and the paths of the program's pages.
#pragma once

#include "BrowseInterfaces.h"

class TBuiltInAppStrings : public IAppStrings
{
public:
    QString GetAppString(const QString& key) const override;
};

// The built-in (English) entry of the application string table.
QString BuiltInAppString(const QString& key);

// The program folder joined with a template file name from the string table;
// a name written with "\" separators is read with "/".
QString TemplatePath(const IAppStrings& strings, const QString& key, const QString& programDir);
// The program's own page named by a language entry ("Tpl.WelcomeFile"...),
// the built-in one when the language's is missing.
QString LanguagePagePath(const QString& key, const QString& programDir);
QString LoadingPagePath(const QString& programDir);
