// TPlayerControl: the preview player without its window. It resolves a video
// identifier into a stream address, tells the player page what to do through
// its one variable, and carries out the page's commands on a 100 ms timer
// (only the last of several within that time). QtCore only.
#pragma once

#include "uMDDef.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class IPlayerHost;
class TYoutubeFLVGet;

class TPlayerControl : public QObject
{
    Q_OBJECT
public:
    // setFlashVar sets one variable of the player page.
    using TSetFlashVar = std::function<void(const QString& aVar, const QString& aValue)>;

    TPlayerControl(IPlayerHost& host, TSetFlashVar setFlashVar, QObject* parent = nullptr);
    ~TPlayerControl() override;

    void SetFlashVar(const QString& aVar, const QString& aValue);
    void PlayFlv(const QString& aURL);
    void SetRepeatMode(int aMode);
    void Stop();
    void GetFlv(const QString& aID);
    // Previews entry aIndex of the search result list; aDir is 0 forward, 1 back.
    void Play(int aIndex, int aDir);

    // A command of the player page: stored, carried out by the timer.
    void FlashCommand(const QString& aCommand, const QString& aArgs);
    // The page could not play the stream it was given (an unknown codec, a
    // broken file, a failed request): the status line says so.
    void MediaFailed(const QString& aReason);

    // Loads the resolver settings into Sender (any TYoutubeFLVGet about to run).
    static void flvBeforeGet(QObject* Sender);

    TYoutubeFLVGet& Resolver() { return *flv; }
    const QTimer& CommandTimer() const { return tmrFSCommand; }
    const TUrlInfo& CurrentPlayingURLInfo() const { return FCurrentPlayingURLInfo; }

private:
    void tmrFSCommandTimer();
    void flvURIGot(const QString& aURL, int aBestFMT);
    void flvBadResponse(const QString& aMsg);
    void RestoreStatus();
    int VCount() const;

    IPlayerHost& FHost;
    TSetFlashVar FSetFlashVar;
    TYoutubeFLVGet* flv;
    QTimer tmrFSCommand;
    QString command;
    QString args;
    TUrlInfo FCurrentPlayingURLInfo;
    // The connecting text is on the status line: restored once per resolution.
    bool FStatusShown = false;
};
