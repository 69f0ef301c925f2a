// The task list of the previous run, restored at the first show of the main
// window: unfinished tasks are resumed or removed, as the user answers the
// restart question (or as a stored answer or the options decide).
#pragma once

class TDownloadSession;

// Loads the list file and settles its unfinished tasks. True when there were
// unfinished tasks (the window may then show its list).
bool RestoreTaskList(TDownloadSession& session);
