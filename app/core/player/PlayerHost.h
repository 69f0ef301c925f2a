// IPlayerHost: what the preview player needs from the window around it. The
// main window implements it; tests implement it as a recording double.
// QtCore only.
#pragma once

#include "uMDDef.h"

#include <QString>

class TNameValueList;

class IPlayerHost
{
public:
    virtual ~IPlayerHost() = default;
    virtual void Download(const TUrlInfo& aInfo) = 0;           // the main window's Download
    virtual void RunRepeatAction(int aMode) = 0;                // actRepeatOff/One/All (1..3)
    virtual void ToggleDownloadList() = 0;                      // actDownloadList
    virtual bool DispatchUrlInfo(const TUrlInfo& aInfo) = 0;    // the in-page command dispatcher
    virtual const TNameValueList* SearchResultList() const = 0; // nullptr when there is none
    virtual TCurrentInfo& CurrentInfo() = 0;
    virtual void SetStatusInfo(const QString& aText) = 0; // shows a text, remembering the previous one
    virtual void SetBackInfo() = 0;                       // shows the remembered text again
};
