// What the signal handler and the sleep share on Linux: the request, and the jump out of a sleep.
#pragma once

#include <csetjmp>
#include <csignal>

namespace shutter::wake {

extern volatile sig_atomic_t g_requested;  // the first request's signal number, 0 for none
extern volatile sig_atomic_t g_armed;      // SleepUntil is between its check and its return
extern sigjmp_buf g_jump;

}  // namespace shutter::wake
