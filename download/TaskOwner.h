// Which running program a task of the shared task list belongs to. Windows
// over one data folder (App.Multiple) share "downloadlist.sav" and
// "batches.sav": each marks its own entries with its process, and leaves the
// entries of another that still runs alone. A process that has ended, killed
// or not, owns nothing: its entries are taken over by the next to load them.
#pragma once

#include <QString>

// "boot-id:pid:start-time" of this process; the start time (in clock ticks
// since boot) tells a process from a later one given the same id.
QString ThisProcessTaskOwner();

// Whether owner names a process other than this one that is running now.
// An empty or malformed owner is no one's (a list written before owners were
// recorded, or by hand).
bool IsOtherLiveTaskOwner(const QString& owner);
