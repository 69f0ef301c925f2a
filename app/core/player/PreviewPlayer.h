// IPreviewPlayer: what the page commands and the window's repeat actions ask
// of the preview player. The player frame implements it; until one is placed
// the window records the requests.
#pragma once

#include <QString>

class IPreviewPlayer
{
public:
    virtual ~IPreviewPlayer() = default;
    // aVar "callbackvar" with values such as "Stop,", "Title,<title>", "Wait,".
    virtual void SetFlashVar(const QString& aVar, const QString& aValue) = 0;
    // Resolves the stream of a video id and plays it.
    virtual void GetFlv(const QString& aID) = 0;
    // 1 off, 2 one, 3 all.
    virtual void SetRepeatMode(int aMode) = 0;
    virtual void Stop() = 0;
};
