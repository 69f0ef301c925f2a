// StartApplication: the program's start-up routine. Reads the switches and the
// settings, keeps the program to one instance per installation (waking the
// running one and handing it a document argument), shows the splash window,
// creates the main window and runs the event loop.
#pragma once

#include <QString>

#include <functional>

class TfrmKTSplashForm;
class TKTSettings;
class QWidget;

// Debug mode as decided at start-up; the engine reads it when it is created.
extern bool DebugMode;
// The splash window while one is shown, otherwise null.
extern TfrmKTSplashForm* SplashForm;

// A built-in text of the library's ("Splash.Starting") in the language the
// window will open in, read before the language data is loaded.
QString StartupText(TKTSettings* settings, const QString& key);

using TMainWindowFactory = std::function<QWidget*()>;

// Shows the main window (unless hidden), the splash closed first: the window's
// first show may ask a question, and the splash stays on top of everything.
void ShowMainWindow(QWidget* window, bool hidden);

// Returns the process exit code. mainWindow receives the main window while the
// loop runs and is null again when this returns.
int StartApplication(int& argc, char** argv, const TMainWindowFactory& createMainWindow, QWidget*& mainWindow,
                     const std::function<bool()>& startPredicate = {});
