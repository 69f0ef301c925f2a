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
// What every embedded view of the program shares: no context menu, no history
// or reload keys, no new windows.
void MakeEmbeddedView(QWebEngineView* view);

class TKTWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TKTWebPage(QObject* parent = nullptr);

    // Answers whether to cancel the navigation to url.
    std::function<bool(const QUrl& url)> OnBeforeNavigate;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
