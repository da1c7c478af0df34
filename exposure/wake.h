// Inside exposure/: how a request wakes a SleepUntil in progress, one way per platform.
#pragma once

namespace exposure::wake {

// Makes the current or the next SleepUntil return at once; safe from a signal handler.
void Wake();
// Forgets a wake that no sleep has taken yet.
void Clear();

}  // namespace exposure::wake
