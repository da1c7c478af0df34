// The clock on Linux: CLOCK_MONOTONIC, clock_nanosleep with TIMER_ABSTIME, woken by a cancel.
#include "app/shutter/clock.h"

#include "app/shutter/posix/wake.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace shutter {

Nanoseconds Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * kSecond + now.tv_nsec;
}

std::string WallClock()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc;
    gmtime_r(&now.tv_sec, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, now.tv_nsec / 1000);
    return text;
}

bool SleepUntil(Nanoseconds deadline)
{
    timespec until{static_cast<time_t>(deadline / kSecond), static_cast<long>(deadline % kSecond)};
    // A request that lands between the check and the call would otherwise sleep through: the
    // handler jumps back here instead while the sleep is armed.
    if (sigsetjmp(wake::g_jump, 1) != 0)
        return false;
    wake::g_armed = 1;
    int result = 0;
    do {
        if (wake::g_requested) {
            wake::g_armed = 0;
            return false;
        }
        result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    } while (result == EINTR);
    wake::g_armed = 0;
    return !wake::g_requested;
}

}  // namespace shutter
