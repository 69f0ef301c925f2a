/*
 * Copies the search and download addresses from the settings into MDInfo as Name=Value lines, and
 * decodes three HTML entities in text.
 */
#include "uMDDef.h"

#include "KTSettings.h"

bool TCurrentInfo::GetMDInfo()
{
    MDInfo.Clear();
    TKTSettings* settings = GetSettings();
    const QString searchKeyUrl = settings->GetSettingString(QStringLiteral("SearchKeyURL"));
    if (searchKeyUrl.isEmpty()) {
        if (FShowMessage)
            FShowMessage(QStringLiteral("MsgBox.InfoGetting"));
        return false;
    }
    MDInfo.Add(QLatin1String("SearchKeyURL=") + searchKeyUrl);
    MDInfo.Add(QLatin1String("DownloadURL=") + settings->GetSettingString(QStringLiteral("DownloadURL")));
    return true;
}

QString DecodeHtmlEntities(const QString& text)
{
    // "&amp;quot;" ends as "&quot;"; with the "&amp;" pass first, it would go on to become a
    // quote.
    QString result = text;
    result.replace(QLatin1String("&quot;"), QLatin1String("\""));
    result.replace(QLatin1String("&#39;"), QLatin1String("'"));
    result.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return result;
}
