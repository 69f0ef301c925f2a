#include "CategoryBrowser.h"

#include "AppStrings.h"
#include "BrowseSettingKeys.h"
#include "CategoryPages.h"
#include "ErrorPage.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "SearchFailure.h"

// The view and the strings are held by reference, so both must outlive this object.
TCategoryBrowser::TCategoryBrowser(ICenterPages& view, const IAppStrings& strings, const QString& programDir)
    : FView(view), FStrings(strings), FProgramDir(programDir)
{
    sdYouTubeCategory.SetAcceptTypes(QStringLiteral("*/*"));
    sdYouTubeCategory.SetUseCache(false);
    sdYouTubeCategory.SetWaitThread(false);
    sdYouTubeCategory.SetHttpCharset(KUTF8);
    // Both handlers capture this, so the object must stay at its address while a request can still
    // report.
    sdYouTubeCategory.OnDoneString = [this](QObject* sender, const QString& text) {
        sdYouTubeCategoryDoneString(sender, text);
    };
    sdYouTubeCategory.OnError = [this](QObject* sender) { sdYouTubeCategoryError(sender); };
}

void TCategoryBrowser::BuildCategoryList()
{
    // A fresh list drops whatever the old one held. The leading :: below reaches the free
    // function, which the member of the same name would otherwise hide.
    FCategoryResult = std::make_unique<TNameValueList>();
    ::BuildCategoryList(*FCategoryResult);
}

void TCategoryBrowser::ShowCategory()
{
    BuildCategoryList();
    const std::optional<QString> html = BuildCategoriesPage(
        *FCategoryResult, TemplatePath(FStrings, QStringLiteral("Tpl.CategoryFile"), FProgramDir),
        FProgramDir, FStrings);
    if (html)
        FView.ShowCategoryHtml(*html);
    else
        KTDebugLog::Log(QStringLiteral("Categories: the template cannot be read"), QStringLiteral("Browse"));
    FView.SetActivePage(TCenterPage::Category);
}

void TCategoryBrowser::OpenCategory(const QString& CATEGORYID, const QString& CATEGORYPAGE)
{
    FView.ShowCategoryLoading();
    FCategoryID = StrToIntDefault(CATEGORYID, -1);
    FCategoryPage = StrToIntDefault(CATEGORYPAGE, 1);
    FCategoryIDText = CATEGORYID;
    // A command from a remote page can come before the categories page was
    // ever shown; the addresses are then taken from the settings.
    if (!FCategoryResult)
        BuildCategoryList();
    const QString address = FCategoryResult->Value(CATEGORYID + QLatin1String("_url"));
    if (address.isEmpty()) {
        // No such category: asking the site for "&p=..." alone cannot succeed.
        ShowRetryPage();
        return;
    }
    if (const QString list = CategoryExtractorList(address); !list.isEmpty() && OnExtractorList) {
        QString name;
        for (const TListedCategory& category : ListedCategories(*FCategoryResult)) {
            if (QString::number(category.Id) == CATEGORYID)
                name = category.Name;
        }
        OnExtractorList(list, name.isEmpty() ? list : name, std::max(FCategoryPage, 1));
        return;
    }
    sdYouTubeCategory.SetURL(address + QLatin1String("&p=") + QString::number(FCategoryPage));
    // The newer choice replaces a request still on its way, so the song list
    // shown is always the one its title and page links describe.
    if (sdYouTubeCategory.Busy())
        sdYouTubeCategory.Abort();
    sdYouTubeCategory.GetString();
}

void TCategoryBrowser::sdYouTubeCategoryDoneString(QObject* Sender, const QString& strResult)
{
    Q_UNUSED(Sender);
    if (!FCategoryResult)
        return;
    const TCategoryScraper scraper(TCategoryPatterns::FromSettings());
    if (!scraper.ParseAnswer(strResult, *FCategoryResult))
        KTDebugLog::Log(QStringLiteral("Categories: a pattern could not be applied"),
                        QStringLiteral("Browse"));
    TKTSettings* settings = GetSettings();
    TKeywordListPage page;
    page.CategoryID = FCategoryID;
    page.CategoryPage = FCategoryPage;
    page.Pages = settings->GetSettingInteger(BrowseKey::CategoryPages);
    page.TitleSuffix = settings->GetSettingString(BrowseKey::CategoryPageTitle);
    const std::optional<QString> html = BuildKeywordListPage(
        *FCategoryResult, page, TemplatePath(FStrings, QStringLiteral("Tpl.KeywordListFile"), FProgramDir),
        FStrings);
    if (html)
        FView.ShowCategoryHtml(*html);
    else
        KTDebugLog::Log(QStringLiteral("Categories: the song list template cannot be read"),
                        QStringLiteral("Browse"));
}

void TCategoryBrowser::sdYouTubeCategoryError(QObject* Sender)
{
    Q_UNUSED(Sender);
    ShowRetryPage(FetchFailure(sdYouTubeCategory.URL(), sdYouTubeCategory.FailReason()));
}

void TCategoryBrowser::ShowRetryPage(const std::optional<TSearchFailure>& failure)
{
    TFailureText text;
    if (failure)
        text = DescribeFailure(*failure, FStrings);
    else
        text.Headline = FStrings.GetAppString(QStringLiteral("Failure.NoCategory"));
    FView.ShowCategoryHtml(
        BuildErrorPage(FProgramDir,
                       QLatin1String("xmd:ACTION=Categories&CATEGORYID=") + PercentEncode(FCategoryIDText) +
                           QLatin1String("&CATEGORYPAGE=") + QString::number(FCategoryPage),
                       text, FStrings));
}
