#include "KTMain.h"
#include "KTWebPage.h"
#include "MainWindow.h"

int main(int argc, char** argv)
{
    // The command schemes of the program's pages exist before any application object.
    RegisterProgramUrlSchemes();
    QWidget* frmMain = nullptr;
    return StartApplication(argc, argv, [] { return new TfrmMain; }, frmMain);
}
