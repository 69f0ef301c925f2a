// The in-page command links ("xmd:ACTION=Play&ID=...") turned into what the
// window carries out: a TUrlInfo to dispatch, or one of the category commands.
#pragma once

#include "uMDDef.h"

#include <QString>

enum class TPageCommandKind
{
    NotCommand,   // not an "xmd:" address: the page navigates
    Dispatch,     // Info goes to DispatchUrlInfo
    OpenCategory, // ACTION=Categories: CategoryId, CategoryPage
    ShowCategory, // ACTION=Category
    DownloadAll,  // ACTION=DownloadAll: every song of the result page
    FollowList,   // ACTION=FollowList: the list the result page shows is followed
};

struct TPageCommand
{
    TPageCommandKind Kind = TPageCommandKind::NotCommand;
    TUrlInfo Info;
    QString CategoryId;
    QString CategoryPage;
};

// Parses an address as the page handed it (percent-encoding untouched). A Play
// command sets currentInfo.PID, a Search command currentInfo.Keyword; every
// dispatched record carries the current keyword as SC_Key.
TPageCommand ParsePageCommand(const QString& address, TCurrentInfo& currentInfo);
