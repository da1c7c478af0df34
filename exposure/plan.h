// The plan of a sequence of exposures: durations, the count, and the schedule of presses and
// releases that follows from them, as offsets from the moment the port is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exposure {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds kMillisecond = 1000000;
constexpr Nanoseconds kSecond = 1000 * kMillisecond;
constexpr Nanoseconds kMaxDuration = 24 * 3600 * kSecond;  // a day: longer is a typing error
constexpr Nanoseconds kMaxSequence = 366LL * 24 * 3600 * kSecond;
constexpr long kMaxCount = 100000;
constexpr Nanoseconds kDefaultHold = 200 * kMillisecond;  // a short press, as a finger gives
constexpr Nanoseconds kMirrorPress = 200 * kMillisecond;  // the press that lifts the mirror

// "250ms", "30s", "5m", "1h30m", "1.5s", a bare number of seconds: units h, m, s, ms in that
// order, each at most once, a component may carry a decimal fraction. Nothing for a sign, an
// unknown unit or more than kMaxDuration; zero ("0", "0s") only where `zero` allows it.
std::optional<Nanoseconds> ParseDuration(std::string_view text, bool zero = false);

// A duration as the progress and the plan print it: "0.2 s", "30 s", "2m 30.0 s", "1h 30m 00 s".
std::string FormatDuration(Nanoseconds duration);

// What a sequence is: each shot [a mirror press, its release, the lock-up wait,] a press held for
// `hold`, its release; `gap` from one shot's release to the next shot's first press; `delay`
// before the first shot.
struct Plan {
    Nanoseconds hold = kDefaultHold;
    long count = 1;
    Nanoseconds gap = 0;
    Nanoseconds delay = 0;
    Nanoseconds mirror_lockup = 0;  // 0: no lock-up press
};

// Why the plan cannot run, in words that name the value ("count: ..."), or empty when it can:
// a hold above zero and at most kMaxDuration, the others from zero to kMaxDuration, a count from 1
// to kMaxCount, and the whole within kMaxSequence.
std::string PlanError(const Plan& plan);

enum class Action { kPress, kRelease };

// One line change at its planned offset from the open.
struct Step {
    Nanoseconds at;
    Action action;
    long shot;    // from 1
    bool mirror;  // the lock-up press rather than the exposure
};

// The steps in order; nothing after the last release.
std::vector<Step> Schedule(const Plan& plan);

// When the last step falls, from the open.
Nanoseconds SequenceLength(const Plan& plan);

// "shot 3 of 10"
std::string ShotOf(long shot, long count);

}  // namespace exposure
