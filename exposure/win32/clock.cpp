// The clock on Windows: the performance counter (which counts sleep and hibernation), and a
// high-resolution waitable timer set for what is left to each absolute deadline (a positive due
// time would follow the wall clock), beside the event that requests set.
#include "exposure/clock.h"

#include "exposure/wake.h"

#include <cstdio>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace exposure {
namespace {

// Auto-reset: a sleep that wakes on it takes the request's wake, as the Linux eventfd's read does.
HANDLE WakeEvent()
{
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

LONGLONG Frequency()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

// Windows 10 1803 and later have high-resolution timers; elsewhere (and under older Wine) the
// plain one, whose lateness the next deadline does not inherit either.
HANDLE Timer()
{
    static const HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        return made ? made : CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }();
    return timer;
}

}  // namespace

namespace wake {

void Wake() { SetEvent(WakeEvent()); }

void Clear() { ResetEvent(WakeEvent()); }

}  // namespace wake

Nanoseconds Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const LONGLONG frequency = Frequency();
    return counter.QuadPart / frequency * kSecond + counter.QuadPart % frequency * kSecond / frequency;
}

std::string WallClock()
{
    FILETIME file_time;
    GetSystemTimeAsFileTime(&file_time);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file_time.dwLowDateTime;
    ticks.HighPart = file_time.dwHighDateTime;
    SYSTEMTIME utc;
    FileTimeToSystemTime(&file_time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%06luZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                  utc.wMinute, utc.wSecond, static_cast<unsigned long>(ticks.QuadPart % 10000000 / 10));
    return text;
}

bool SleepUntil(Nanoseconds deadline)
{
    const HANDLE waits[] = {WakeEvent(), Timer()};
    for (;;) {
        if (WaitForSingleObject(waits[0], 0) == WAIT_OBJECT_0)
            return false;
        const Nanoseconds left = deadline - Now();
        if (left <= 0)
            return true;
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);  // relative, in 100 ns units, rounded up
        if (!waits[1] || !SetWaitableTimer(waits[1], &due, 0, nullptr, nullptr, FALSE)) {
            if (WaitForSingleObject(waits[0], static_cast<DWORD>(left / kMillisecond + 1)) == WAIT_OBJECT_0)
                return false;
            continue;
        }
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0)
            return false;
    }
}

}  // namespace exposure
