#include "KTMain.h"
#include "uMain.h"

int main(int argc, char** argv)
{
    QWidget* frmMain = nullptr;
    return StartApplication(argc, argv, [] { return new TfrmMain; }, frmMain);
}
