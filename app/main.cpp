#include "KTMain.h"
#include "KTMemory.h"
#include "KTStartTrace.h"
#include "KTWebPage.h"
#include "MainWindow.h"

int main(int argc, char** argv)
{
    KTStartTrace::Mark(QStringLiteral("main"));
    LimitAllocatorArenas();
    // The preview starts playing when a Play link is clicked in another view,
    // which the web engine does not count as a gesture on the player page.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--autoplay-policy=no-user-gesture-required");
    // The command schemes of the program's pages exist before any application object.
    RegisterProgramUrlSchemes();
    QWidget* frmMain = nullptr;
    return StartApplication(
        argc, argv, [] { return new TfrmMain; }, frmMain);
}
