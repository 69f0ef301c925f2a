// The built-in values of the application strings this layer uses, for as
// long as no language data stands in front of them, and the paths of the
// program's pages.
#pragma once

#include "BrowseInterfaces.h"

class TBuiltInAppStrings : public IAppStrings
{
public:
    QString GetAppString(const QString& key) const override;
};

// The program folder joined with a template file name from the string table;
// a name written with "\" separators is read with "/".
QString TemplatePath(const IAppStrings& strings, const QString& key, const QString& programDir);
QString LoadingPagePath(const QString& programDir);
