// A recording double of the preview player: every call becomes one line of
// Calls, as "GetFlv(ID)" or "SetFlashVar(name,value)".
#pragma once

#include "PreviewPlayer.h"

#include <QStringList>

class TRecordingPreviewPlayer : public IPreviewPlayer
{
public:
    void SetFlashVar(const QString& aVar, const QString& aValue) override
    {
        Calls.append(QStringLiteral("SetFlashVar(%1,%2)").arg(aVar, aValue));
    }
    void GetFlv(const QString& aID) override { Calls.append(QStringLiteral("GetFlv(%1)").arg(aID)); }
    void SetRepeatMode(int aMode) override { Calls.append(QStringLiteral("SetRepeatMode(%1)").arg(aMode)); }
    void Stop() override { Calls.append(QStringLiteral("Stop()")); }

    QStringList Calls;
};
