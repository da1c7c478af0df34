// brisquel-shutter's --log: one line per event with its monotonic and its wall-clock time.
#pragma once

#include "app/shutter/plan.h"

#include <cstdio>
#include <string>

namespace shutter {

class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog();

    // Appends to `path`; the reason (strerror) when it cannot be opened.
    std::string Open(const std::string& path);

    // "12345.678901234 2026-12-26T00:30:01.123456Z pressed shot 3", flushed at once, so the
    // file is whole however the process ends. `at` is the monotonic moment it happened (a press
    // when both lines were up, a release when it began), now by default. Nothing without a file.
    void Write(const std::string& event, Nanoseconds at = -1);

private:
    std::FILE* file_ = nullptr;
};

}  // namespace shutter
