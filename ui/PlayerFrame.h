// TfrmPlayerFrame: the preview player strip. It shows the player page
// (res/player.html) in its own web view, sets the page's variable through a
// page function, and receives the page's commands through a web channel; all
// decisions are TPlayerControl's.
#pragma once

#include "PreviewPlayer.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class IPlayerHost;
class QWebChannel;
class QWebEngineView;
class TPlayerControl;
namespace Ui {
class TfrmPlayerFrame;
}

class TfrmPlayerFrame : public QWidget, public IPreviewPlayer
{
    Q_OBJECT
public:
    // programDir holds res/player.html (the program folder when empty).
    explicit TfrmPlayerFrame(IPlayerHost& host, QWidget* parent = nullptr,
                             const QString& programDir = QString());
    ~TfrmPlayerFrame() override;

    // Shows a plain message box; tests replace it before LoadPlayer runs.
    static std::function<void(QWidget* parent, const QString& text)> ShowFileError;

    void LoadPlayer();
    void SetFlashVar(const QString& aVar, const QString& aValue) override;
    void PlayFlv(const QString& aURL);
    void SetRepeatMode(int aMode) override;
    void Stop() override;
    void GetFlv(const QString& aID) override;
    void Play(int aIndex, int aDir);
    // Whether Play may start a song when none is chosen (a result list is there).
    void SetPlayable(bool value);
    // The scheduler's resolvers take the same settings as the player's.
    static void flvBeforeGet(QObject* Sender);

    QWebEngineView* FlashPlayer() const { return FFlashPlayer; }
    TPlayerControl& Control() { return *FControl; }
    // The page has loaded and its channel object is connected.
    bool PlayerReady() const { return FReady; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void PageLoaded(bool ok);
    void RunOnPage(const QString& script);
    void SendColors();
    void SendTexts();

    std::unique_ptr<Ui::TfrmPlayerFrame> ui;
    IPlayerHost& FHost;
    QString FProgramDir;
    std::unique_ptr<TPlayerControl> FControl;
    QWebEngineView* FFlashPlayer = nullptr; // a child, released first
    QWebChannel* FChannel = nullptr;
    bool FReady = false;
    // Page calls made before the page has loaded, run in order once it has.
    QStringList FPending;
    bool FPlayable = false;
    bool FPlayableSent = false;
};
