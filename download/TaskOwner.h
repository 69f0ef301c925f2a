// Which running program a task of the shared task list belongs to. Windows
// over one data folder (App.Multiple) share "downloadlist.sav" and
// "batches.sav": each marks its own entries with its process, and leaves the
// entries of another that still holds its list alone. A program whose lists
// are gone (it ended, killed or not, or it dropped them) owns nothing: its
// entries are taken over by the next to load them.
#pragma once

#include <QString>

// "boot-id:pid:start-time" of this process; the start time (in clock ticks
// since boot) tells a process from a later one given the same id.
QString ThisProcessTaskOwner();

// Whether owner names a process other than this one that holds a task list
// now. An empty or malformed owner is no one's (a list written before owners
// were recorded, or by hand).
bool IsOtherLiveTaskOwner(const QString& owner);

// Held by each task list while it exists: the process counts as holding its
// tasks from the first lease to the end of the last. The mark is an abstract
// socket named after the owner, so that it ends with the process however it ends.
class TTaskOwnerLease
{
public:
    TTaskOwnerLease();
    ~TTaskOwnerLease();
    TTaskOwnerLease(const TTaskOwnerLease&) = delete;
    TTaskOwnerLease& operator=(const TTaskOwnerLease&) = delete;
};
