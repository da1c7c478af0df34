// The clock on Linux: CLOCK_BOOTTIME, and a sleep on an absolute timerfd of that clock beside an
// eventfd that requests write to (a write is safe in a signal handler).
#include "exposure/clock.h"

#include "exposure/wake.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace exposure {
namespace {

// Made on first use; a process that sleeps at all keeps both for its life.
int WakeFd()
{
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

int TimerFd()
{
    static const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    return fd;
}

}  // namespace

namespace wake {

void Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(WakeFd(), &one, sizeof one);
}

void Clear()
{
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read_back = read(WakeFd(), &count, sizeof count);
}

}  // namespace wake

Nanoseconds Now()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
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
    // Made before the first request can come (a handler's write would make it otherwise).
    const int wake_fd = WakeFd();
    const int timer_fd = TimerFd();
    itimerspec until{};
    until.it_value = {static_cast<time_t>(deadline / kSecond), static_cast<long>(deadline % kSecond)};
    if (until.it_value.tv_sec == 0 && until.it_value.tv_nsec == 0)
        until.it_value.tv_nsec = 1;  // zero would disarm the timer
    if (timer_fd < 0 || timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &until, nullptr) != 0) {
        // Without a timer (a kernel far too old): a plain sleep, woken by the signal if any.
        timespec at = until.it_value;
        return clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &at, nullptr) == 0;
    }
    pollfd waits[] = {{wake_fd, POLLIN, 0}, {timer_fd, POLLIN, 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;  // a signal that asked for nothing, or whose request the wake fd holds
            return Now() >= deadline;
        }
        if (waits[0].revents & POLLIN) {
            wake::Clear();
            return false;
        }
        if (waits[1].revents & POLLIN) {
            std::uint64_t expirations;
            [[maybe_unused]] const ssize_t read_back = read(timer_fd, &expirations, sizeof expirations);
            return true;
        }
    }
}

}  // namespace exposure
