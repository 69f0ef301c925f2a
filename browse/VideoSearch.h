// TVideoSearch: the search half of the center view without its widgets. It
// sends the search request through its fetcher, cuts the answer into the
// search result list and shows the result page in the result view. A
// keyword that is an http(s) address, and every search while
// "SearchProvider" is "extractor", is asked of the external extractor
// instead, whose list fills the same page.
#pragma once

#include "BrowseInterfaces.h"
#include "KTStrings.h"
#include "SearchFailure.h"
#include "SingleDownloader.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class TCurrentInfo;
class TExtractorProcess;
struct TExtractorResult;

class TVideoSearch
{
public:
    TVideoSearch(TCurrentInfo& currentInfo, ICenterPages& view, const IAppStrings& strings,
                 const QString& programDir);
    TVideoSearch(const TVideoSearch&) = delete;
    TVideoSearch& operator=(const TVideoSearch&) = delete;
    ~TVideoSearch();

    // Shows the loading page and asks the site for page aPage of aKeyword.
    void ShowSearch(const QString& aKeyword, int aPage);

    // The search result list of the last search; null before the first.
    const TNameValueList* SearchResult() const { return FSearchResult.get(); }
    // The fetcher of the search requests (sdYoutube).
    TSingleDownloader& Fetcher() { return sdYoutube; }
    // The extractor is working on a list for the page.
    bool ExtractorBusy() const;
    // The name a list's result page shows instead of its address (a
    // category's, the hot songs'), also on its further pages.
    void NameList(const QString& address, const QString& name) { FListNames.insert(address, name); }
    // A list the program opened itself (a category, Hot Songs), not a text the person typed.
    bool IsNamedList(const QString& address) const { return FListNames.contains(address); }
    // Searches go through the extractor whatever "SearchProvider" says.
    void SetViaExtractor(bool v) { FViaExtractor = v; }
    bool ViaExtractor() const;

    // Why the last search could not be shown; none while it runs or after it showed.
    const std::optional<TSearchFailure>& LastFailure() const { return FLastFailure; }

    // The extractor could not give a list: why, and whether it is missing.
    std::function<void(const TSearchFailure& failure)> OnExtractorFailed;

private:
    void sdYoutubeDoneString(QObject* Sender, const QString& strResult);
    void sdYoutubeError(QObject* Sender);
    void ExtractorFinished(const TExtractorResult& result, const QStringList& addresses, int page);
    // Runs the extractor over the next of FRuns; once all have answered (or
    // one failed), the page is built from their answers together.
    void StartNextRun(int first, int last, int page);
    void ShowFailure(const TSearchFailure& failure, int page);

    TCurrentInfo& FCurrentInfo;
    ICenterPages& FView;
    const IAppStrings& FStrings;
    QString FProgramDir;
    std::unique_ptr<TNameValueList> FSearchResult;
    TSingleDownloader sdYoutube;
    std::unique_ptr<TExtractorProcess> FExtractor;
    // A long address list goes in several runs; their answers, in order.
    QList<QStringList> FRuns;
    int FNextRun = 0;
    QByteArray FRunOutput;
    bool FViaExtractor = false;
    std::optional<TSearchFailure> FLastFailure;
    QHash<QString, QString> FListNames;
};
