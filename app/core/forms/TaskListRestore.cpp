#include "TaskListRestore.h"

#include "DownloadSession.h"
#include "KTEngineCore.h"
#include "KTSettings.h"
#include "OptionsModel.h"

bool RestoreTaskList(TDownloadSession& session)
{
    session.LoadTaskList();
    // Paused tasks come back paused: the user stopped them and resumes them.
    if (session.InterruptedTasksCount() == 0)
        return false;
    bool resume = false;
    // A stored answer other than OK (the option unticked) removes them unasked.
    if (GetSettings()->GetMessageShowAgainResult(KRestartQuestion) == 1) {
        TKTEngineCore* engine = GetEngine();
        resume = engine != nullptr &&
                 engine->ShowMessageEx(QStringLiteral("MsgBox.ContinueLastTask"), {}, KRestartQuestion,
                                       TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, false) == mrOk;
    }
    if (resume)
        session.Resume();
    else
        session.ClearInterrupted();
    return true;
}
