// TStatusInfo: the status line's text and its one-step history, as the status
// form keeps it: a passing message can be taken back with SetBackInfo.
#pragma once

#include <QString>

class TStatusInfo
{
public:
    void SetStatusInfo(const QString& aInfo)
    {
        BackInfo = StatusInfo;
        StatusInfo = aInfo;
    }
    // BackInfo stays, so a second call shows the same text again.
    void SetBackInfo() { StatusInfo = BackInfo; }

    QString StatusInfo;
    QString BackInfo;
};
