// The task list of the previous run, restored at the first show of the main
// window: interrupted tasks are resumed or removed, as the user answers the
// restart question (or as a stored answer or the options decide); paused
// tasks stay paused and ask nothing.
#pragma once

class TDownloadSession;

// Loads the list file and settles its interrupted tasks. True when there were
// such tasks (the window may then show its list).
bool RestoreTaskList(TDownloadSession& session);
