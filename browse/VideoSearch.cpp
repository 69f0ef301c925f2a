#include "VideoSearch.h"

#include "AppStrings.h"
#include "ErrorPage.h"
#include "KTDebugLog.h"
#include "KTUtils.h"
#include "ResultPage.h"
#include "SearchScraper.h"
#include "uMDDef.h"

TVideoSearch::TVideoSearch(TCurrentInfo& currentInfo, ICenterPages& view, const IAppStrings& strings,
                           const QString& programDir)
    : FCurrentInfo(currentInfo), FView(view), FStrings(strings), FProgramDir(programDir)
{
    sdYoutube.SetAcceptTypes(QStringLiteral("*/*"));
    sdYoutube.SetUseCache(false);
    sdYoutube.SetWaitThread(false);
    sdYoutube.SetHttpCharset(KUTF8);
    sdYoutube.OnDoneString = [this](QObject* sender, const QString& text) {
        sdYoutubeDoneString(sender, text);
    };
    sdYoutube.OnError = [this](QObject* sender) { sdYoutubeError(sender); };
}

void TVideoSearch::ShowSearch(const QString& aKeyword, int aPage)
{
    FView.ShowLoading();
    if (FCurrentInfo.MDInfo.IsEmpty())
        return;
    TNameValueList lines(FCurrentInfo.MDInfo.Lines());
    lines.SetValue(QStringLiteral("SearchKeyURL"),
                   lines.Value(QStringLiteral("SearchKeyURL")) + PercentEncode(aKeyword));
    lines.SetValue(QStringLiteral("Page"), QString::number(aPage >= 1 ? aPage : 1));
    lines.SetValue(QStringLiteral("SearchKey"), aKeyword);
    if (!FSearchResult)
        FSearchResult = std::make_unique<TNameValueList>();
    *FSearchResult = lines;

    const QString url = FSearchResult->Value(QStringLiteral("SearchKeyURL"));
    if (url.isEmpty())
        return;
    const QString page = FSearchResult->Value(QStringLiteral("Page"));
    sdYoutube.SetURL(page.isEmpty() ? url : url + QLatin1String("&page=") + page);
    // A newer search replaces the one still on its way, so that the page
    // shown always belongs to the text in the keyword box.
    if (sdYoutube.Busy())
        sdYoutube.Abort();
    sdYoutube.GetString();
}

void TVideoSearch::sdYoutubeDoneString(QObject* Sender, const QString& strResult)
{
    Q_UNUSED(Sender);
    if (!FCurrentInfo.GetMDInfo() || !FSearchResult)
        return;
    const TSearchScraper scraper(TSearchPatterns::FromSettings());
    if (!scraper.ParseAnswer(strResult, *FSearchResult))
        KTDebugLog::Log(
            QStringLiteral("Search: a pattern could not be applied; the page shows what was parsed"),
            QStringLiteral("Browse"));
    const std::optional<QString> html =
        BuildResultPage(*FSearchResult, FCurrentInfo.Page,
                        TemplatePath(FStrings, QStringLiteral("Tpl.ResultFile"), FProgramDir), FProgramDir);
    if (html)
        FView.ShowResultHtml(*html);
    else
        KTDebugLog::Log(QStringLiteral("Search: the result template cannot be read"),
                        QStringLiteral("Browse"));
}

void TVideoSearch::sdYoutubeError(QObject* Sender)
{
    Q_UNUSED(Sender);
    const QString page = FSearchResult ? FSearchResult->Value(QStringLiteral("Page")) : QString();
    FView.ShowResultHtml(BuildErrorPage(FProgramDir, QLatin1String("xmd:ACTION=FlipPage&PAGE=") +
                                                         (page.isEmpty() ? QStringLiteral("1") : page)));
}
