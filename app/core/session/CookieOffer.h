// When the window offers to lend a browser's cookies to the extractor: the
// first time in a run that a song fails because the site guards its address
// (a bot, sign-in or age check) while no browser is chosen. Accepting saves
// the browser ("Extractor.CookiesFromBrowser") and starts the guarded songs
// again; only their addresses are then asked with the cookies.
#pragma once

#include "ExtractorTrouble.h"

#include <QString>

class TDownloadSession;

class TCookieOffer
{
public:
    bool Wanted(EExtractorTrouble trouble) const;
    // The offer was shown; it is not shown again in this run.
    void Made() { FMade = true; }
    // Saves the browser and starts again every failed song the site guarded;
    // how many. An empty or unusable browser changes nothing (0).
    static int Accept(TDownloadSession& session, const QString& browser);

private:
    bool FMade = false;
};
