#include "AppStrings.h"

#include "KTBuiltInTexts.h"
#include "KTEngineCore.h"
#include "KTMultiLangLan.h"
#include "KTUtils.h"

QString TBuiltInAppStrings::GetAppString(const QString& key) const
{
    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        return engine->GetAppString(key);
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

QString LoadingPagePath(const QString& programDir)
{
    return JoinPath(programDir, QStringLiteral("res/loading.html"));
}
