// brisquel-shutter's --log: one line per event with its boot-clock and its wall-clock time.
#pragma once

#include "exposure/plan.h"

#include <cstdio>
#include <string>

namespace shutter {

using exposure::Nanoseconds;

class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog();

    // Opens `path` to append to, as a file and never as a device: the one-line reason it is
    // refused (a tty, a character device but /dev/null or a descriptor of ours, the serial
    // `device` itself, a FIFO nobody reads), or empty.
    std::string Open(const std::string& path, const std::string& device);

    // "12345.678901234 2026-12-26T00:30:01.123456Z pressed shot 3", flushed at once, so the
    // file is whole however the process ends. `at` is the moment it happened (a press when both
    // lines were up, a release when it began), now by default. Nothing without a file. A write
    // that fails is said on standard error, once.
    void Write(const std::string& event, Nanoseconds at = -1);

    // Whether a write failed; closes the file first, since a close can fail too.
    bool Failed();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

// The checks of Open, one way per platform: a stream to append to in `file`, or the reason.
std::string OpenLogFile(const std::string& path, const std::string& device, std::FILE*& file);

}  // namespace shutter
