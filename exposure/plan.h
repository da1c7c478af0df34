// brisquel-shutter's plan: its command line read into durations and a count, and the schedule of
// presses and releases that follows from them, as offsets from the moment the port is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shutter {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds kMillisecond = 1000000;
constexpr Nanoseconds kSecond = 1000 * kMillisecond;
constexpr Nanoseconds kMaxDuration = 24 * 3600 * kSecond;  // a day: longer is a typing error
constexpr Nanoseconds kMaxSequence = 366LL * 24 * 3600 * kSecond;
constexpr long kMaxCount = 100000;
constexpr Nanoseconds kDefaultHold = 200 * kMillisecond;  // a short press, as a finger gives
constexpr Nanoseconds kMirrorPress = 200 * kMillisecond;  // the press that lifts the mirror

// The program's exit statuses, as the manual lists them; a cancel is 128 + the signal.
enum ExitStatus : int {
    kDone = 0,
    kCutShort = 1,    // the device stopped answering during the sequence
    kUsage = 2,       // a bad option or value; nothing was opened
    kOpenFailed = 3,  // the device could not be opened
};

// "250ms", "30s", "5m", "1h30m", "1.5s", a bare number of seconds: units h, m, s, ms in that
// order, each at most once, a component may carry a decimal fraction. Nothing for zero, a sign,
// an unknown unit or more than kMaxDuration.
std::optional<Nanoseconds> ParseDuration(std::string_view text);

// A duration as the progress and the plan print it: "0.2 s", "30 s", "2m 30.0 s", "1h 30m 00 s".
std::string FormatDuration(Nanoseconds duration);

struct Options {
    std::string device;
    Nanoseconds hold = kDefaultHold;
    long count = 1;
    Nanoseconds gap = 0;
    Nanoseconds delay = 0;
    Nanoseconds mirror_lockup = 0;  // 0: no lock-up press
    bool dry_run = false;
    bool quiet = false;
    std::string log;
    bool help = false;
    bool version = false;
};

// The command line read, or the one-line reason it cannot be (naming the option).
struct Parsed {
    Options options;
    std::string error;
};
Parsed ParseCommandLine(const std::vector<std::string>& arguments);

enum class Action { kPress, kRelease };

// One line change at its planned offset from the open.
struct Step {
    Nanoseconds at;
    Action action;
    long shot;    // from 1
    bool mirror;  // the lock-up press rather than the exposure
};

// Each shot: [mirror press, release, the lock-up wait,] press, the hold, release; then the gap
// before the next shot's first press. The delay comes before the first shot, nothing after the last.
std::vector<Step> Schedule(const Options& options);

// When the last step falls, from the open.
Nanoseconds SequenceLength(const Options& options);

}  // namespace shutter
