#include "FollowReader.h"

#include "BrowseSettingKeys.h"
#include "ExtractorAnswer.h"
#include "ExtractorPages.h"
#include "ExtractorProcess.h"
#include "KTSettings.h"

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
