// brisquel-shutter's clock: a monotonic time for every deadline, the wall clock for the log, and
// a sleep until an absolute deadline that a cancel request ends at once.
#pragma once

#include "app/shutter/plan.h"

#include <string>

namespace shutter {

// Nanoseconds on a clock no wall-clock change (NTP, summer time) moves.
Nanoseconds Now();

// The wall-clock time, as the log writes it: "2026-12-26T00:30:01.123456Z".
std::string WallClock();

// Sleeps until Now() reaches `deadline` (absolute, so lateness never adds up over a sequence).
// False, at once, when a cancel was asked for before or during the sleep.
bool SleepUntil(Nanoseconds deadline);

}  // namespace shutter
