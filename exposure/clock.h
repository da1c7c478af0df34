// The sequence's clock: a time for every deadline that no wall-clock change moves and that goes
// on while the machine sleeps, the wall clock for logs, and a sleep until an absolute deadline
// that any request (exposure/requests.h) ends at once.
#pragma once

#include "exposure/plan.h"

#include <string>

namespace exposure {

// Nanoseconds since boot, a suspend included (Linux CLOCK_BOOTTIME; Windows' performance
// counter, which counts sleep and hibernation too).
Nanoseconds Now();

// The wall-clock time, as logs write it: "2026-12-26T00:30:01.123456Z".
std::string WallClock();

// Sleeps until Now() reaches `deadline` (absolute, so lateness never adds up over a sequence).
// False, at once, when a request came before or during the sleep and no earlier sleep took it.
bool SleepUntil(Nanoseconds deadline);

}  // namespace exposure
