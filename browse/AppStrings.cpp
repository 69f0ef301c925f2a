#include "AppStrings.h"

#include "KTUtils.h"

#include <QHash>

QString TBuiltInAppStrings::GetAppString(const QString& key) const
{
    static const QHash<QString, QString> builtIn = {
        {QStringLiteral("Text.BlankKeyWord"), QStringLiteral("Title/Artist/Album")},
        {QStringLiteral("Text.AdvanceSearch"), QStringLiteral("Advance Search:")},
        {QStringLiteral("Text.ClearRecent"), QStringLiteral("- Clear -")},
        {QStringLiteral("Tpl.ResultFile"), QStringLiteral("res\\result_en.html")},
        {QStringLiteral("Tpl.CategoryFile"), QStringLiteral("res\\categories_en.html")},
        {QStringLiteral("Tpl.KeywordListFile"), QStringLiteral("res\\keywordlist_en.html")},
    };
    return builtIn.value(key);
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
