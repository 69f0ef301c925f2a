// IPreviewPlayer: what the in-page command dispatcher and the main window's
// repeat actions call on the preview player. QtCore only.
#pragma once

#include <QString>

class IPreviewPlayer {
public:
    virtual ~IPreviewPlayer() = default;
    virtual void SetFlashVar(const QString& aVar, const QString& aValue) = 0; // "callbackvar", "Stop," ...
    virtual void GetFlv(const QString& aID) = 0;      // resolve and play a video id
    virtual void SetRepeatMode(int aMode) = 0;         // 1 off, 2 one, 3 all
    virtual void Stop() = 0;
};
