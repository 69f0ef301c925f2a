// tunewell-browse: searches and category browses from the command line,
// through the same logic the program's windows use, printing the page the
// program would show. Settings come from the program folder and the user's
// store, as for the program (a search is recorded in the search history).
//
//   tunewell-browse search KEYWORD [PAGE]
//   tunewell-browse categories
//   tunewell-browse category ID [PAGE]

#include "AppStrings.h"
#include "CategoryBrowser.h"
#include "DoSearch.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "SearchHistory.h"
#include "VideoSearch.h"
#include "uMDDef.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

class TPrintingView : public ICenterPages
{
public:
    void ShowLoading() override {}
    void ShowResultHtml(const QString& html) override { Print(html); }
    void ShowCategoryLoading() override {}
    void ShowCategoryHtml(const QString& html) override { Print(html); }
    void SetActivePage(TCenterPage) override {}

    bool Done = false;

private:
    void Print(const QString& html)
    {
        std::fputs(html.toUtf8().constData(), stdout);
        Done = true;
        QCoreApplication::exit(0);
    }
};

class TQuietKeywordBox : public IKeywordBox
{
public:
    void SetKeyword(const QString&) override {}
    void LoadKeywords() override {}
};

class TStderrMessages : public IMessageBoxes
{
public:
    void ShowMessage(const QString& key) override
    {
        std::fprintf(stderr, "tunewell-browse: %s\n", key.toUtf8().constData());
    }
};

int Usage()
{
    std::fputs("usage: tunewell-browse search KEYWORD [PAGE]\n"
               "       tunewell-browse categories\n"
               "       tunewell-browse category ID [PAGE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString programDir = GetExeDir();
    TPrintingView view;
    TQuietKeywordBox box;
    TStderrMessages messages;
    TBuiltInAppStrings strings;
    TCurrentInfo info([&messages](const QString& key) { messages.ShowMessage(key); });
    TVideoSearch search(info, view, strings, programDir);
    TCategoryBrowser categories(view, strings, programDir);
    TSearchHistory history;
    TSearchContext context{info, search, view, box, messages, strings, history};

    const QString command = args[0];
    if (command == QLatin1String("search") && args.size() >= 2) {
        if (!DoSearch(context, args[1], StrToIntDefault(args.value(2), 1)))
            return 1;
    } else if (command == QLatin1String("categories") && args.size() == 1) {
        categories.ShowCategory();
        return 0;
    } else if (command == QLatin1String("category") && args.size() >= 2) {
        categories.OpenCategory(args[1], args.value(2));
    } else {
        return Usage();
    }
    if (view.Done)
        return 0;
    // Requests are bounded by the fetcher's own time-out; this is a last resort.
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    const int rc = app.exec();
    FreeSettings();
    return rc;
}
