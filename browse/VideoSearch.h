// TVideoSearch: the search half of the center view without its widgets. It
// sends the search request through its fetcher, cuts the answer into the
// search result list and shows the result page in the result view.
#pragma once

#include "BrowseInterfaces.h"
#include "KTStrings.h"
#include "SingleDownloader.h"

#include <memory>

class TCurrentInfo;

class TVideoSearch
{
public:
    TVideoSearch(TCurrentInfo& currentInfo, ICenterPages& view, const IAppStrings& strings,
                 const QString& programDir);
    TVideoSearch(const TVideoSearch&) = delete;
    TVideoSearch& operator=(const TVideoSearch&) = delete;

    // Shows the loading page and asks the site for page aPage of aKeyword.
    void ShowSearch(const QString& aKeyword, int aPage);

    // The search result list of the last search; null before the first.
    const TNameValueList* SearchResult() const { return FSearchResult.get(); }
    // The fetcher of the search requests (sdYoutube).
    TSingleDownloader& Fetcher() { return sdYoutube; }

private:
    void sdYoutubeDoneString(QObject* Sender, const QString& strResult);
    void sdYoutubeError(QObject* Sender);

    TCurrentInfo& FCurrentInfo;
    ICenterPages& FView;
    const IAppStrings& FStrings;
    QString FProgramDir;
    std::unique_ptr<TNameValueList> FSearchResult;
    TSingleDownloader sdYoutube;
};
