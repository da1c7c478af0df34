// brisquel-shutter's sequence: the schedule run on the open port against absolute deadlines,
// ending released whatever ends it.
#pragma once

#include "app/shutter/event_log.h"
#include "app/shutter/plan.h"
#include "app/shutter/progress.h"

namespace shutter {

// Runs the plan on the port OpenPort opened, from `start` (a Now() value), and leaves it
// released (still open). The exit status: kDone, kCutShort, or a cancel's.
int RunSequence(const Options& options, Nanoseconds start, Progress& progress, EventLog& log);

// The plan as --dry-run prints it.
void PrintPlan(const Options& options, std::FILE* out);

}  // namespace shutter
