#include "CookieOffer.h"

#include "DownloadItem.h"
#include "DownloadSession.h"
#include "FetchSettingKeys.h"
#include "KTSettings.h"
#include "SiteOptions.h"

bool TCookieOffer::Wanted(EExtractorTrouble trouble) const
{
    return !FMade && CookiesMayHelp(trouble) &&
           GetSettings()->GetSettingString(FetchKey::ExtractorCookiesFromBrowser).trimmed().isEmpty();
}

int TCookieOffer::Accept(TDownloadSession& session, const QString& browser)
{
    const QString chosen = browser.trimmed();
    if (chosen.isEmpty() || SettingValueProblem(FetchKey::ExtractorCookiesFromBrowser, chosen))
        return 0;
    GetSettings()->SetSettingstring(FetchKey::ExtractorCookiesFromBrowser, chosen);
    int restarted = 0;
    for (int i = 0; i < session.TaskCount(); ++i) {
        const TDownloadItem* task = session.Task(i);
        if (task != nullptr && task->DownloadState() == KFailed && CookiesMayHelp(task->FailTrouble())) {
            session.Restart(i);
            ++restarted;
        }
    }
    return restarted;
}
