#include "VideoSearch.h"

#include "AppStrings.h"
#include "BrowseSettingKeys.h"
#include "ErrorPage.h"
#include "ExtractorAnswer.h"
#include "ExtractorPages.h"
#include "ExtractorProcess.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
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

TVideoSearch::~TVideoSearch() = default;

bool TVideoSearch::ViaExtractor() const
{
    return FViaExtractor || SearchViaExtractor();
}

bool TVideoSearch::ExtractorBusy() const
{
    return FExtractor && FExtractor->Busy();
}

void TVideoSearch::ShowSearch(const QString& aKeyword, int aPage)
{
    FView.ShowLoading();
    FLastFailure.reset();
    const QStringList links = LinksOfKeyword(aKeyword);
    if (!links.isEmpty() || ViaExtractor()) {
        sdYoutube.Abort();
        const int page = aPage >= 1 ? aPage : 1;
        TExtractorQuery query{links, (page - 1) * KExtractorPageSize + 1, page * KExtractorPageSize};
        if (links.isEmpty())
            query = ExtractorSearchQuery(ConfiguredSearchTemplate(), aKeyword, page);
        if (!FSearchResult)
            FSearchResult = std::make_unique<TNameValueList>();
        *FSearchResult = TNameValueList(FCurrentInfo.MDInfo.Lines());
        FSearchResult->SetValue(QStringLiteral("Page"), QString::number(page));
        FSearchResult->SetValue(QStringLiteral("SearchKey"), FListNames.value(aKeyword, aKeyword));
        if (query.Addresses.isEmpty()) {
            ExtractorFinished({}, {}, page);
            return;
        }
        FRuns = AddressRuns(query.Addresses);
        FNextRun = 0;
        FRunOutput.clear();
        StartNextRun(query.First, query.Last, page);
        return;
    }
    if (FExtractor)
        FExtractor->Abort();
    FRuns.clear();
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
    const QString address = FSearchResult ? FSearchResult->Value(QStringLiteral("SearchKeyURL")) : QString();
    ShowFailure(FetchFailure(address, sdYoutube.FailReason()), StrToIntDefault(page, 1));
}

void TVideoSearch::ShowFailure(const TSearchFailure& failure, int page)
{
    FLastFailure = failure;
    KTDebugLog::Log(QStringLiteral("Search failed on ") + failure.Site + QLatin1String(": ") + failure.Detail,
                    QStringLiteral("Browse"));
    FView.ShowResultHtml(BuildErrorPage(FProgramDir,
                                        QLatin1String("xmd:ACTION=FlipPage&PAGE=") + QString::number(page),
                                        DescribeFailure(failure, FStrings)));
}

void TVideoSearch::StartNextRun(int first, int last, int page)
{
    if (!FExtractor)
        FExtractor = std::make_unique<TExtractorProcess>();
    const QStringList arguments = TExtractorProcess::ListArguments(FRuns.value(FNextRun++), first, last);
    FExtractor->OnFinished = [this, first, last, page, arguments,
                              withCookies = false](const TExtractorResult& result) mutable {
        // Addresses the site guards get one more try with the chosen browser's cookies.
        if (!result.Ok && !withCookies && CookiesMayHelp(result.Trouble) &&
            !TExtractorProcess::CookieArguments().isEmpty()) {
            withCookies = true;
            FExtractor->Start(TExtractorProcess::WithCookies(arguments));
            return;
        }
        const bool more = FNextRun < FRuns.size();
        if (result.Ok && more) {
            FRunOutput += result.Output;
            if (!FRunOutput.endsWith('\n'))
                FRunOutput += '\n';
            StartNextRun(first, last, page);
            return;
        }
        TExtractorResult all = result;
        if (result.Ok)
            all.Output = FRunOutput + result.Output;
        QStringList addresses;
        for (const QStringList& run : std::as_const(FRuns))
            addresses += run;
        FRuns.clear();
        FRunOutput.clear();
        ExtractorFinished(all, addresses, page);
    };
    FExtractor->Start(arguments);
}

void TVideoSearch::ExtractorFinished(const TExtractorResult& result, const QStringList& addresses, int page)
{
    if (!FSearchResult)
        return;
    QString why = addresses.isEmpty()
                      ? QStringLiteral("no search template for the extractor (Extractor.SearchTemplate)")
                      : result.Reason;
    // One answer a line, one line an address.
    TExtractorList all;
    bool any = false;
    if (result.Ok) {
        const QList<QByteArray> answers = result.Output.split('\n');
        int n = 0;
        for (const QByteArray& answer : answers) {
            if (answer.trimmed().isEmpty())
                continue;
            TExtractorList one;
            if (ParseExtractorList(answer, addresses.value(n), one, why)) {
                all.Entries += PageSlice(one.Entries, page);
                // One list keeps its name and length; several answers make a list of no name.
                if (!any) {
                    all.Title = one.Title;
                    all.Playlist = one.Playlist;
                    all.Count = one.Count;
                } else {
                    all = TExtractorList{QString(), all.Entries};
                }
                any = true;
            }
            ++n;
        }
        if (n == 0)
            why = QStringLiteral("the extractor gave no answer");
    }
    if (any) {
        AppendExtractorEntries(all, page, GetSettings()->GetSettingString(BrowseKey::WatchURL),
                               *FSearchResult);
        const std::optional<QString> html = BuildResultPage(
            *FSearchResult, page, TemplatePath(FStrings, QStringLiteral("Tpl.ResultFile"), FProgramDir),
            FProgramDir);
        if (html)
            FView.ShowResultHtml(*html);
        return;
    }
    const TSearchFailure failure = ExtractorFailure(addresses.value(0), why, result.NotFound);
    ShowFailure(failure, page);
    if (OnExtractorFailed)
        OnExtractorFailed(failure);
}
