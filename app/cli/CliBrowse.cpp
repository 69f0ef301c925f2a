#include "CliBrowse.h"

#include "CategoryBrowser.h"
#include "CategoryPages.h"
#include "CliEngine.h"
#include "CliOutput.h"
#include "DoSearch.h"
#include "DownloadSettingKeys.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "ResultPage.h"
#include "SearchHistory.h"
#include "SingleDownloader.h"
#include "VideoSearch.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

TCliBrowse::TCliBrowse(TCliEngine& engine)
    : FEngine(engine), FCurrentInfo([this](const QString& key) { ShowMessage(key); })
{
}

void TCliBrowse::ShowMessage(const QString& key)
{
    FMessages.append(key);
    FEngine.ShowMessage(key);
}

// A fetcher that is not busy would never quit the loop, so it counts as failed at once.
bool TCliBrowse::WaitForAnswer(TSingleDownloader& fetcher)
{
    if (!fetcher.Busy())
        return false;
    // The browse logic keeps its own handlers; the loop ends after they ran.
    QEventLoop loop;
    bool ok = false;
    const TOnDoneStringEvent done = fetcher.OnDoneString;
    const TNotifyEvent error = fetcher.OnError;
    // The former handler is called first and without a test, so both handlers have to be set
    // before this call. Once the loop ends, the answer has been taken in.
    fetcher.OnDoneString = [&](QObject* sender, const QString& text) {
        done(sender, text);
        ok = true;
        loop.quit();
    };
    fetcher.OnError = [&](QObject* sender) {
        error(sender);
        loop.quit();
    };
    // The fetcher's read time-out bounds the wait.
    loop.exec();
    // The wrappers hold references to locals of this call and must not stay on the fetcher after
    // it returns.
    fetcher.OnDoneString = done;
    fetcher.OnError = error;
    return ok;
}

QString TCliBrowse::SongTitle(const QString& id)
{
    const QString address = GetSettings()->GetSettingString(DownloadKey::GetInfoURL);
    if (address.isEmpty())
        return {};
    TSingleDownloader fetcher;
    fetcher.SetURL(address + id);
    fetcher.SetReadTimeout(30);
    QString answer;
    fetcher.OnDoneString = [&answer](QObject*, const QString& text) { answer = text; };
    // Does nothing, but WaitForAnswer calls it when the request fails.
    fetcher.OnError = [](QObject*) {};
    fetcher.GetString();
    if (!WaitForAnswer(fetcher))
        return {};
    // A form-encoded answer: name=value fields joined by "&".
    for (const QString& field : answer.trimmed().split(QLatin1Char('&'))) {
        if (!field.startsWith(QLatin1String("title=")))
            continue;
        QString value = field.mid(6);
        // Done before the percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
        // b+c".
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8()).trimmed();
    }
    return {};
}

int TCliBrowse::Search(const QString& text, int page, TSearchAnswer& answer, bool viaExtractor,
                       const QString& failed)
{
    TVideoSearch search(FCurrentInfo, *this, FStrings, GetSettings()->ConstDataPath());
    search.SetViaExtractor(viaExtractor);
    TSearchHistory history;
    TSearchContext context{FCurrentInfo, search, *this, *this, *this, FStrings, history};
    FPageShown = false;
    if (!DoSearch(context, text, page))
        return FMessages.contains(QStringLiteral("MsgBox.NoEnterKeyword")) ? 2 : 1;
    if (search.ExtractorBusy() || FPageShown) {
        // The extractor's own time limit bounds the wait.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!search.ExtractorBusy())
                loop.quit();
        });
        poll.start(50);
        if (search.ExtractorBusy())
            loop.exec();
    } else if (!WaitForAnswer(search.Fetcher()) && !search.LastFailure()) {
        PrintFailure(failed,
                     FetchFailure(FCurrentInfo.MDInfo.Value(QStringLiteral("SearchKeyURL")), QString()));
        return 1;
    }
    if (const std::optional<TSearchFailure>& failure = search.LastFailure()) {
        PrintFailure(failed, *failure);
        return 1;
    }
    const TNameValueList* result = search.SearchResult();
    if (!result)
        return 1;
    const TShownEntries shown = ShownEntries(*result);
    for (const TShownEntry& entry : shown.Entries)
        answer.Entries.append(
            {entry.Id, entry.Title, StrToIntDefault(GetRuntimeLong(entry.Duration), 0), entry.Popularity});
    answer.Pages = shown.Pages;
    answer.List = *result;
    answer.Failed = search.FailedAddresses();
    answer.OnlyVideos = search.OnlyVideos();
    return 0;
}

void TCliBrowse::PrintFailure(const QString& what, const TSearchFailure& failure) const
{
    const TFailureText text = DescribeFailure(failure, FStrings);
    PrintError(what + QLatin1String(": ") + text.Headline +
               (text.Reason.isEmpty() ? QString() : QLatin1String(" (") + text.Reason + QLatin1Char(')')));
    PrintError(text.NextStep);
}

int TCliBrowse::Categories(QList<QStringList>& rows)
{
    TNameValueList list;
    BuildCategoryList(list);
    for (const TListedCategory& category : ListedCategories(list))
        rows.append({QString::number(category.Id), category.Name});
    return 0;
}

int TCliBrowse::Category(const QString& id, const QString& page, QList<QStringList>& rows)
{
    TCategoryBrowser browser(*this, FStrings, GetSettings()->ConstDataPath());
    TNameValueList list;
    BuildCategoryList(list);
    const bool hot = id.compare(QLatin1String("hot"), Qt::CaseInsensitive) == 0;
    const QString address = hot ? HotSongsExtractorList() : list.Value(id + QLatin1String("_url"));
    if (address.isEmpty()) {
        PrintError(hot ? QStringLiteral("the hot songs are no list the extractor reads here")
                       : QStringLiteral("no category ") + id);
        return 2;
    }
    // A list the extractor reads: its songs, as a search prints them.
    if (const QString extracted = hot ? address : CategoryExtractorList(address); !extracted.isEmpty()) {
        TSearchAnswer answer;
        const int rc = Search(extracted, std::max(StrToIntDefault(page, 1), 1), answer, true,
                              hot ? QStringLiteral("the hot songs could not be read")
                                  : QStringLiteral("the category could not be read"));
        for (const TSearchEntry& entry : answer.Entries)
            rows.append({entry.Id, ShownTitle(entry.Title), QString::number(entry.Long), entry.Popularity});
        return rc;
    }
    browser.OpenCategory(id, page);
    if (!WaitForAnswer(browser.Fetcher())) {
        PrintFailure(QStringLiteral("the category page could not be fetched"),
                     FetchFailure(browser.Fetcher().URL(), browser.Fetcher().FailReason()));
        return 1;
    }
    if (const TNameValueList* result = browser.CategoryResult()) {
        for (const QString& song : CategorySongs(*result))
            rows.append({song});
    }
    return 0;
}

QString ShownTitle(const QString& title)
{
    return HtmlDecode(title, THtmlUnknown::KeepReference);
}
