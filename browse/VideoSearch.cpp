#include "VideoSearch.h"

#include "AppStrings.h"
#include "BrowseSettingKeys.h"
#include "ErrorPage.h"
#include "ExtractorAnswer.h"
#include "ExtractorAnswerCache.h"
#include "ExtractorPages.h"
#include "ExtractorProcess.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "ResultPage.h"
#include "SearchScraper.h"
#include "uMDDef.h"

#include <utility>

TVideoSearch::TVideoSearch(TCurrentInfo& currentInfo, ICenterPages& view, const IAppStrings& strings,
                           const QString& programDir)
    : FCurrentInfo(currentInfo), FView(view), FStrings(strings), FProgramDir(programDir)
{
    sdYoutube.SetAcceptTypes(QStringLiteral("*/*"));
    sdYoutube.SetUseCache(false);
    sdYoutube.SetWaitThread(false);
    sdYoutube.SetHttpCharset(KUTF8);
    // The callbacks capture this, which is sound because the fetcher is a member and the class
    // cannot be copied.
    sdYoutube.OnDoneString = [this](QObject* sender, const QString& text) {
        sdYoutubeDoneString(sender, text);
    };
    sdYoutube.OnError = [this](QObject* sender) { sdYoutubeError(sender); };
}

// Defined here, where TExtractorProcess is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TVideoSearch::~TVideoSearch() = default;

bool TVideoSearch::ViaExtractor() const
{
    return FViaExtractor || SearchViaExtractor();
}

bool TVideoSearch::ExtractorBusy() const
{
    // The extractor object is created by the first search that needs it, so null means idle.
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
        FFailedAddresses.clear();
        FRunAnswers.clear();
        FRunResult.reset();
        if (query.Addresses.isEmpty()) {
            ExtractorFinished({}, {}, {}, page);
            return;
        }
        FRuns = AddressRuns(query.Addresses);
        FNextRun = 0;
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
    const std::optional<QString> html = BuildResultPage(
        *FSearchResult, FCurrentInfo.Page,
        TemplatePath(FStrings, QStringLiteral("Tpl.ResultFile"), FProgramDir), FProgramDir, FStrings);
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
                                        DescribeFailure(failure, FStrings), FStrings));
}

void TVideoSearch::StartNextRun(int first, int last, int page)
{
    if (!FExtractor)
        FExtractor = std::make_unique<TExtractorProcess>();
    const QStringList run = FRuns.value(FNextRun++);
    const QStringList arguments = TExtractorProcess::ListArguments(run, first, last);
    FExtractor->OnFinished = [this, first, last, page, arguments, run,
                              withCookies = false](const TExtractorResult& result) mutable {
        // Addresses the site guards get one more try with the chosen browser's cookies.
        if (!result.Ok && !withCookies && CookiesMayHelp(result.Trouble) &&
            !TExtractorProcess::CookieArguments().isEmpty()) {
            withCookies = true;
            FExtractor->Start(TExtractorProcess::WithCookies(arguments));
            return;
        }
        // Each address keeps its own answer or its own failure: one that
        // fails in a run over several takes none of the others with it.
        QList<QByteArray> answers = AnswersByAddress(result.Ok ? result.Output : result.PartialOutput, run);
        // A failed run prints an empty frame for a list it could not read: that
        // list failed, it did not come back empty.
        if (!result.Ok) {
            for (QByteArray& answer : answers) {
                if (IsEmptyListAnswer(answer))
                    answer.clear();
            }
        }
        qsizetype missing = 0;
        for (const QByteArray& answer : answers)
            missing += answer.isEmpty() ? 1 : 0;
        qsizetype nextError = 0;
        for (qsizetype i = 0; i < run.size(); ++i) {
            FRunAnswers.append(answers.at(i));
            if (!answers.at(i).isEmpty())
                continue;
            // The extractor goes through the addresses in order, an error line each that fails.
            QString why = result.Reason;
            if (result.ErrorLines.size() == missing && nextError < result.ErrorLines.size())
                why = ExplainExtractorFailure(result.ErrorLines.at(nextError++), result.Warnings);
            if (why.isEmpty())
                why = result.Ok ? QStringLiteral("the extractor gave no answer") : result.Reason;
            FFailedAddresses.append({run.at(i), why});
        }
        if (!result.Ok)
            FRunResult = result;
        if (FNextRun < FRuns.size()) {
            StartNextRun(first, last, page);
            return;
        }
        QStringList addresses;
        for (const QStringList& each : std::as_const(FRuns))
            addresses += each;
        FRuns.clear();
        const QList<QByteArray> all = std::exchange(FRunAnswers, {});
        ExtractorFinished(FRunResult ? *FRunResult : result, addresses, all, page);
    };
    FExtractor->Start(arguments);
}

void TVideoSearch::ExtractorFinished(const TExtractorResult& result, const QStringList& addresses,
                                     const QList<QByteArray>& answers, int page)
{
    if (!FSearchResult)
        return;
    QString why = addresses.isEmpty()
                      ? QStringLiteral("no search template for the extractor (Extractor.SearchTemplate)")
                      : result.Reason;
    TExtractorList all;
    bool any = false;
    FOnlyVideos = true;
    for (qsizetype n = 0; n < answers.size(); ++n) {
        const QByteArray& answer = answers.at(n);
        if (answer.isEmpty())
            continue;
        TExtractorList one;
        if (!ParseExtractorList(answer, addresses.value(n), one, why)) {
            FOnlyVideos = false;
            continue;
        }
        // A video's answer holds its formats too: Play, Download and the
        // dialog use it instead of asking again.
        TExtractorVideo video;
        QString ignored;
        if (one.Entries.size() == 1 && ParseExtractorVideo(answer, addresses.value(n), video, ignored)) {
            TExtractorAnswerCache::Shared().Store(addresses.value(n), video);
            if (one.Entries.first().URL != addresses.value(n))
                TExtractorAnswerCache::Shared().Store(one.Entries.first().URL, video);
        } else {
            FOnlyVideos = false;
        }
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
    if (result.Ok && answers.isEmpty() && !addresses.isEmpty())
        why = QStringLiteral("the extractor gave no answer");
    if (!any && !FFailedAddresses.isEmpty())
        why = FFailedAddresses.first().second;
    FOnlyVideos = FOnlyVideos && any;
    if (any) {
        for (const auto& [address, reason] : std::as_const(FFailedAddresses))
            KTDebugLog::Log(QStringLiteral("Search: no answer for ") + address + QLatin1String(": ") + reason,
                            QStringLiteral("Browse"));
        AppendExtractorEntries(all, page, GetSettings()->GetSettingString(BrowseKey::WatchURL),
                               *FSearchResult);
        const std::optional<QString> html = BuildResultPage(
            *FSearchResult, page, TemplatePath(FStrings, QStringLiteral("Tpl.ResultFile"), FProgramDir),
            FProgramDir, FStrings);
        if (html)
            FView.ShowResultHtml(*html);
        return;
    }
    FFailedAddresses.clear();
    const TSearchFailure failure = ExtractorFailure(addresses.value(0), why, result.NotFound);
    ShowFailure(failure, page);
    if (OnExtractorFailed)
        OnExtractorFailed(failure);
}
