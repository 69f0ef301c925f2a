// TfrmCenterView: the large central area of the main window. Four pages that
// only code switches: the result view, the hot songs view, the category view
// (three web views) and the advanced search form. Every navigation in the
// three views passes the command parser first. The hot songs and category
// views are made when first needed: each costs the web engine's memory.
#pragma once

#include "BrowseInterfaces.h"
#include "CategoryBrowser.h"
#include "DoSearch.h"
#include "VideoSearch.h"
#include "uMDDef.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmCenterView;
}

class QStackedWidget;
class QWebEngineProfile;
class QWebEngineView;
class TCurrentInfo;

class TfrmCenterView : public QWidget, public ICenterPages
{
    Q_OBJECT
public:
    TfrmCenterView(TCurrentInfo& currentInfo, const IAppStrings& strings, const QString& programDir,
                   QWidget* parent = nullptr);
    ~TfrmCenterView() override;

    void ShowResult();
    void ShowAdvSearch();
    void ShowWelcome();
    void ShowHotSongs();
    void ShowSearch(const QString& aKeyword, int aPage);
    void ShowCategory();
    void OpenCategory(const QString& CATEGORYID, const QString& CATEGORYPAGE);
    void SetActivePage(int aPage);
    int ActivePage() const;
    // The tabs are never shown; the choice is kept for those who ask.
    void SetPageVisible(bool aVisible, int aPage);
    bool PageVisible(int aPage) const;
    // Runs code in the result page; errors and a missing page are ignored.
    void RunPageScript(const QString& code);

    // ICenterPages
    void ShowLoading() override;
    void ShowResultHtml(const QString& html) override;
    void ShowCategoryLoading() override;
    void ShowCategoryHtml(const QString& html) override;
    void SetActivePage(TCenterPage page) override;

    const TNameValueList* SearchResult() const { return FSearch.SearchResult(); }
    TVideoSearch& Search() { return FSearch; }
    TCategoryBrowser& Categories() { return FCategories; }
    QStackedWidget* pcMain() const;
    QWebEngineView* wbMain() const;
    // Made on the first call.
    QWebEngineView* wbHome();
    QWebEngineView* wbCategory();
    TAdvancedSearchFields AdvancedSearchFields() const;

    // Carries out a parsed page command; answers whether the page stays where it is.
    std::function<bool(const TUrlInfo& info)> OnDispatch;
    // The result page's "Download all".
    std::function<void()> OnDownloadAll;
    // The result page's "Follow this list" (a list's address was searched).
    std::function<void()> OnFollowList;
    // A category or the hot songs that are a list the extractor reads: shown
    // as that list's result page.
    std::function<void(const QString& list, const QString& name, int page)> OnExtractorList;

signals:
    // pcMain changed its active page; sender is pcMain.
    void PageChanged(QObject* sender);
    // The advanced search form asks for a search.
    void AdvancedSearchRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The skin's colours over the program's page in view (none for the built-in look).
    void ApplySkinToPage(QWebEngineView* view);
    // profile: null for the program's own one.
    void SetupView(QWebEngineView* view, QWebEngineProfile* profile = nullptr);
    QWebEngineView* MakeView(const QString& name, QWidget* page, QWebEngineProfile* profile = nullptr);
    bool wbMainBeforeNavigate2(const QUrl& url);
    QUrl PagesBase() const;
    // A page built here, however large.
    void ShowGenerated(QWebEngineView* view, const QString& html);
    QString NamedUrl(const QString& name) const;
    static QString CacheBreaker();

    std::unique_ptr<Ui::TfrmCenterView> ui;
    TCurrentInfo& FCurrentInfo;
    QString FProgramDir;
    TVideoSearch FSearch;
    TCategoryBrowser FCategories;
    bool FPageVisible[4] = {true, true, true, true};
    QWebEngineView* FHome = nullptr;
    QWebEngineView* FCategory = nullptr;
};
