// TCategoryBrowser: category browsing of the center view without its
// widgets. It shows the list of categories, asks the site for a category's
// song page, and shows the songs as a list of search links.
#pragma once

#include "BrowseInterfaces.h"
#include "KTStrings.h"
#include "SearchFailure.h"
#include "SingleDownloader.h"

#include <functional>
#include <memory>
#include <optional>

class TCategoryBrowser
{
public:
    TCategoryBrowser(ICenterPages& view, const IAppStrings& strings, const QString& programDir);
    TCategoryBrowser(const TCategoryBrowser&) = delete;
    TCategoryBrowser& operator=(const TCategoryBrowser&) = delete;

    // Rebuilds the category list from the settings and shows the categories page.
    void ShowCategory();
    // The in-page command Categories: shows the loading page and asks for the song page.
    void OpenCategory(const QString& CATEGORYID, const QString& CATEGORYPAGE);

    // A category that is a list the extractor reads is shown as that list's
    // result page: the browser hands its address and page over here.
    std::function<void(const QString& list, const QString& name, int page)> OnExtractorList;

    const TNameValueList* CategoryResult() const { return FCategoryResult.get(); }
    int CategoryID() const { return FCategoryID; }
    int CategoryPage() const { return FCategoryPage; }
    // The fetcher of the category requests (sdYouTubeCategory).
    TSingleDownloader& Fetcher() { return sdYouTubeCategory; }

private:
    void BuildCategoryList();
    void sdYouTubeCategoryDoneString(QObject* Sender, const QString& strResult);
    void sdYouTubeCategoryError(QObject* Sender);
    // The error page with its retry link; no failure: there is no such category.
    void ShowRetryPage(const std::optional<TSearchFailure>& failure = std::nullopt);

    ICenterPages& FView;
    const IAppStrings& FStrings;
    QString FProgramDir;
    std::unique_ptr<TNameValueList> FCategoryResult;
    int FCategoryID = -1;
    int FCategoryPage = 1;
    QString FCategoryIDText;
    TSingleDownloader sdYouTubeCategory;
};
