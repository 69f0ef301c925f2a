#include "FollowReader.h"

#include "BrowseSettingKeys.h"
#include "ExtractorAnswer.h"
#include "ExtractorPages.h"
#include "ExtractorProcess.h"
#include "KTSettings.h"

#include <QDateTime>

TFollowReader::TFollowReader(QObject* parent) : QObject(parent) {}

TFollowReader::~TFollowReader() = default;

bool TFollowReader::Busy() const
{
    return FExtractor && FExtractor->Busy();
}

bool TFollowReader::ParseAnswer(const QByteArray& json, const QString& address, TFollowRead& read)
{
    TExtractorList list;
    QString why;
    if (!ParseExtractorList(json, address, list, why)) {
        read.Why = why;
        return false;
    }
    TKTSettings* settings = GetSettings();
    const QString watchURL = settings ? settings->GetSettingString(BrowseKey::WatchURL) : QString();
    read.Title = list.Title;
    for (const TExtractorEntry& entry : std::as_const(list.Entries)) {
        const QString siteId = SiteVideoId(entry.URL, watchURL);
        read.Entries.append(
            {siteId.isEmpty() ? entry.URL : siteId, entry.Title, qMax(0, entry.Duration), {}});
    }
    return true;
}

void TFollowReader::Start(const QString& address)
{
    FExtractor = std::make_unique<TExtractorProcess>();
    FExtractor->OnFinished = [this, address](const TExtractorResult& result) {
        TFollowRead read;
        if (!result.Ok)
            read.Why = result.Reason;
        else
            read.Ok = ParseAnswer(result.Output, address, read);
        if (OnFinished)
            OnFinished(read);
    };
    FExtractor->Start(TExtractorProcess::ListArguments(address));
}

TFollowMerge
MergeFollowRead(TFollowedLists& store, const QString& address, const TFollowRead& read,
                const std::function<QString(const TFollowedList&, const TFollowedEntry&)>& savedElsewhere)
{
    TFollowMerge merge;
    merge.Stored = store.Update([&](QList<TFollowedList>& lists) {
        for (TFollowedList& list : lists) {
            if (list.Address != address)
                continue;
            merge.Found = true;
            if (!read.Title.isEmpty())
                list.Title = read.Title;
            merge.Changes = MergeFollowedList(
                list, read.Entries, [&](const TFollowedEntry& entry) { return savedElsewhere(list, entry); });
            list.LastCheck = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            merge.List = list;
        }
    });
    return merge;
}
