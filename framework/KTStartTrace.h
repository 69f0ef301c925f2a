// Moments of a start, for the start-up bench: when TUNEWELL_START_TRACE is
// set, each Mark() writes "tunewell-start EVENT NANOSECONDS" (the realtime
// clock, comparable with `date +%s%N` taken before exec) to standard error.
// Costs one environment look-up when unset.
#pragma once

#include <QString>

class QWidget;

namespace KTStartTrace {

bool IsActive();
void Mark(const QString& event);
// Marks "mapped" once, when window (a top-level widget) is first exposed on
// the screen. Call before the window is shown.
void MarkFirstExpose(QWidget* window);

} // namespace KTStartTrace
