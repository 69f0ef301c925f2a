// TCliBrowse: searches and category pages for the command-line tool, through
// the same search and browse logic as the program's center view. It stands
// in for the views: instead of showing a page it reads the list the page was
// built from, and waits for the site's answer in a local event loop.
#pragma once

#include "AppStrings.h"
#include "BrowseInterfaces.h"
#include "KTStrings.h"
#include "SearchFailure.h"
#include "uMDDef.h"

class TSingleDownloader;

#include <QList>
#include <QString>
#include <QStringList>

class TCliEngine;

// One entry as the result page shows it.
struct TSearchEntry
{
    QString Id;
    QString Title;
    int Long = 0; // seconds
    QString Popularity;
};

struct TSearchAnswer
{
    QList<TSearchEntry> Entries;
    QStringList Pages;
    TNameValueList List; // the result list the entries were read from
};

class TCliBrowse : public ICenterPages, public IKeywordBox, public IMessageBoxes
{
public:
    explicit TCliBrowse(TCliEngine& engine);

    // Exit codes: 0 done, 1 the site failed or sent nothing usable, 2 refused input.
    // viaExtractor: through the external extractor whatever the settings say
    // (an address always goes through it).
    // failed: how a failure's first line starts ("the search failed").
    int Search(const QString& text, int page, TSearchAnswer& answer, bool viaExtractor = false,
               const QString& failed = QStringLiteral("the search failed"));
    // The song's title as the site's video information ("GetInfoURL") tells
    // it; empty when the site does not. Prints nothing.
    QString SongTitle(const QString& id);
    int Categories(QList<QStringList>& rows);
    // A category's songs: "title - artist" rows of a page of the site, or
    // id, title, seconds, popularity rows of a list the extractor reads;
    // id "hot" is the hot songs list.
    int Category(const QString& id, const QString& page, QList<QStringList>& rows);

    TCurrentInfo& CurrentInfo() { return FCurrentInfo; }

    // ICenterPages
    void ShowLoading() override {}
    void ShowResultHtml(const QString&) override { FPageShown = true; }
    void ShowCategoryLoading() override {}
    void ShowCategoryHtml(const QString&) override {}
    void SetActivePage(TCenterPage) override {}
    // IKeywordBox
    void SetKeyword(const QString&) override {}
    void LoadKeywords() override {}
    // IMessageBoxes
    void ShowMessage(const QString& key) override;

    // Keys of the messages shown so far.
    const QStringList& Messages() const { return FMessages; }

private:
    bool FPageShown = false;
    // Runs the event loop until the fetcher's request has ended; false when it failed.
    bool WaitForAnswer(TSingleDownloader& fetcher);
    // Two lines on standard error: what failed, where and why; then what to do.
    void PrintFailure(const QString& what, const TSearchFailure& failure) const;

    TCliEngine& FEngine;
    TBuiltInAppStrings FStrings;
    TCurrentInfo FCurrentInfo;
    QStringList FMessages;
};

// A title as the result page shows it: its character references decoded.
QString ShownTitle(const QString& title);
