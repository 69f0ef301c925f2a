#include "AppStrings.h"

#include "KTBuiltInTexts.h"
#include "KTEngineCore.h"
#include "KTMultiLangLan.h"
#include "KTUtils.h"

#include <QFileInfo>

QString TBuiltInAppStrings::GetAppString(const QString& key) const
{
    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        return engine->GetAppString(key);
    return BuiltInAppString(key);
}

QString BuiltInAppString(const QString& key)
{
    static TKTMultiLangLan builtIn = [] {
        TKTMultiLangLan lan;
        lan.LoadFromString(BuiltInLanguageData());
        return lan;
    }();
    QString value;
    builtIn.GetProp(QStringLiteral("AppRes"), QString(), key, value);
    return value;
}

QString TemplatePath(const IAppStrings& strings, const QString& key, const QString& programDir)
{
    QString name = strings.GetAppString(key);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return JoinPath(programDir, name);
}

QString LanguagePagePath(const QString& key, const QString& programDir)
{
    // A language file names its own page; a name it lacks, or a file it names
    // that is not there, falls back to the built-in page.
    const QString path = TemplatePath(TBuiltInAppStrings(), key, programDir);
    if (QFileInfo(path).isFile())
        return path;
    QString name = BuiltInAppString(key);
    return JoinPath(programDir, name.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString LoadingPagePath(const QString& programDir)
{
    return LanguagePagePath(QStringLiteral("Tpl.LoadingFile"), programDir);
}
