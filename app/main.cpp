#include "KTEngineFlags.h"
#include "KTMain.h"
#include "KTMemory.h"
#include "KTStartTrace.h"
#include "KTWebPage.h"
#include "MainWindow.h"

int main(int argc, char** argv)
{
    KTStartTrace::Mark(QStringLiteral("main"));
    LimitAllocatorArenas();
    // Ours beside the user's: a user's own switches must not cost the preview its autoplay.
    ApplyProgramEngineFlags();
    // The command schemes of the program's pages exist before any application object.
    RegisterProgramUrlSchemes();
    QWidget* frmMain = nullptr;
    return StartApplication(
        argc, argv, [] { return new TfrmMain; }, frmMain);
}
