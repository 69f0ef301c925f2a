#include "ErrorPage.h"

#include "AppStrings.h"
#include "AshTpl.h"
#include "KTUtils.h"
#include "PageText.h"
#include "PageWords.h"

QString BuildErrorPage(const QString& programDir, const QString& retryLink, const TFailureText& text,
                       const IAppStrings& words)
{
    TAshTpl tpl;
    if (!LoadPageTemplate(tpl, LanguagePagePath(QStringLiteral("Tpl.ErrorFile"), programDir), words)) {
        // Without its template the page still tells the user and offers the retry.
        tpl.SetTplText(QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
            "<h1>{HEADLINE}</h1><p>{REASON}</p><p>{NEXT_STEP}</p><p><a href=\"{RETRY_LINK}\">Try again</a>"
            "</p></body></html>"));
    }
    tpl.SetVar(QStringLiteral("RETRY_LINK"), EscapeHtml(retryLink));
    tpl.SetVar(QStringLiteral("APP_PATH"), EscapeHtml(programDir));
    tpl.SetVar(QStringLiteral("HEADLINE"), EscapeHtml(text.Headline));
    tpl.SetVar(QStringLiteral("REASON"), EscapeHtml(text.Reason));
    tpl.SetVar(QStringLiteral("NEXT_STEP"), EscapeHtml(text.NextStep));
    tpl.MakeHtml();
    return tpl.m_sHTML;
}
