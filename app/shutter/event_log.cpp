// brisquel-shutter's --log file.
#include "app/shutter/event_log.h"

#include "exposure/clock.h"
#include "exposure/printable.h"

#include <cerrno>
#include <cstring>

namespace shutter {

// Closes the file if Failed has not been called yet, so that a failing close is still reported.
EventLog::~EventLog() { Failed(); }

std::string EventLog::Open(const std::string& path, const std::string& device)
{
    path_ = path;
    return OpenLogFile(path, device, file_);
}

void EventLog::Write(const std::string& event, Nanoseconds at)
{
    if (!file_)
        return;
    const Nanoseconds now = at >= 0 ? at : exposure::Now();
    // Cleared so that a failure which sets no errno is not explained by a stale one.
    errno = 0;
    // The remainder is padded to nine digits, or 5 ms past second 1 would read 1.5 instead of
    // 1.005000000. The wall clock is read at writing, so it can be later than `at`.
    const bool written = std::fprintf(file_, "%lld.%09lld %s %s\n", static_cast<long long>(now / exposure::kSecond),
                                      static_cast<long long>(now % exposure::kSecond), exposure::WallClock().c_str(),
                                      event.c_str()) >= 0 &&
                         std::fflush(file_) == 0;
    if (!written && !failed_) {
        failed_ = true;
        std::fprintf(stderr, "brisquel-shutter: --log %s: %s; the log is incomplete\n",
                     exposure::Printable(path_).c_str(), errno ? std::strerror(errno) : "write failed");
    }
}

bool EventLog::Failed()
{
    if (file_) {
        errno = 0;
        if (std::fclose(file_) != 0 && !failed_) {
            failed_ = true;
            std::fprintf(stderr, "brisquel-shutter: --log %s: %s; the log is incomplete\n",
                         exposure::Printable(path_).c_str(), errno ? std::strerror(errno) : "close failed");
        }
        // fclose gives up the stream even when it fails, so the pointer must go in both cases.
        // Later calls of Write do nothing, which is why main logs "closed" before asking.
        file_ = nullptr;
    }
    return failed_;
}

}  // namespace shutter
