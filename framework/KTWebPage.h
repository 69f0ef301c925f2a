// The program's embedded web pages: the command schemes "xmd" and "dorn",
// registered before the application object exists, and a page that hands every
// navigation to its owner first. Command links count only in the main frame.
#pragma once

#include <QWebEnginePage>

#include <functional>

class QWebEngineProfile;
class QWebEngineView;

// Call once in main(), before any application object is created.
void RegisterProgramUrlSchemes();
// Lets clicks on command links reach the pages (installed once per profile).
void InstallProgramSchemeHandlers(QWebEngineProfile* profile);
bool IsProgramUrlScheme(const QUrl& url);
// The profile of the pages the site itself writes, scripts and all (the hot
// songs, banners), made when first asked for. The engine never puts pages of
// two profiles into one renderer, so these stay out of the renderer of the
// program's own pages (the player's, which holds its channel into the
// program) however few renderers the engine is allowed.
QWebEngineProfile* SitePageProfile();
// What every embedded view of the program shares: no context menu, no history
// or reload keys, no new windows.
void MakeEmbeddedView(QWebEngineView* view);
// Tells view's TKTWebPage of each mouse button and key the user presses on the
// view (or on the widget that renders it, which comes later).
void WatchUserInput(QWebEngineView* view);

class TKTWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TKTWebPage(QObject* parent = nullptr);
    TKTWebPage(QWebEngineProfile* profile, QObject* parent);

    // Answers whether to cancel the navigation to url.
    std::function<bool(const QUrl& url)> OnBeforeNavigate;

    // For pages built from or fetched from remote text: no access to local
    // files, no new windows, and the page stays what the program loaded. A
    // link the user clicks (and the owner did not handle) leaves for the
    // desktop's browser; navigations the page starts by itself go nowhere.
    void SetRemoteContent(bool value);
    // Command links ("xmd:", "dorn:") count only when the user clicked one:
    // a link-clicked navigation right after the user's own input on the view,
    // one command per input. A page's script that navigates to a command (by
    // location or by a click of its own) is refused. Remote content implies it.
    void SetCommandsNeedClick(bool value) { FCommandsNeedClick = value; }
    bool CommandsNeedClick() const { return FCommandsNeedClick; }
    bool RemoteContent() const { return FRemoteContent; }
    // Shows content fetched from remoteBase as if it came from there (its
    // origin, never the local file it was cached in).
    void ShowCachedContent(const QByteArray& html, const QUrl& remoteBase);
    // The program's own load of url, as opposed to the page's.
    void LoadOwn(const QUrl& url);
    // Called by the view when the user presses a mouse button or a key on it:
    // only a link clicked right after counts as the user's.
    void NoteUserInput();

signals:
    // A command the page asked for without the user's click, refused.
    void CommandRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool FRemoteContent = false;
    bool FOwnLoadPending = false;
    bool FCommandsNeedClick = false;
    qint64 FLastUserInput = 0; // msecs since the epoch
};
