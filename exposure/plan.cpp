// The plan of a sequence: durations, the checks on a plan, and the schedule of steps.
#include "exposure/plan.h"

#include <cstdio>

namespace exposure {
namespace {

// Turns text into nanoseconds and back, checks a plan and lays its shots out as timed steps.
// Schedule and SequenceLength check nothing themselves: they count on a plan for which PlanError
// returned an empty string, whose limits keep their sums within 64 bits. ShotLength serves both
// the check and the total, and must stay equal to what Schedule adds up for one shot.
struct Unit {
    std::string_view name;
    Nanoseconds size;
};
// In the order they must come in; "ms" before "m" is not needed, the whole word is compared.
constexpr Unit kUnits[] = {{"h", 3600 * kSecond}, {"m", 60 * kSecond}, {"s", kSecond}, {"ms", kMillisecond}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// digits[.digits] times `size`, or nothing when it passes kMaxDuration.
std::optional<Nanoseconds> Component(std::string_view whole, std::string_view fraction, Nanoseconds size)
{
    Nanoseconds value = 0;
    for (char c : whole) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so neither the next value * 10 nor the product with size can
        // overflow. For hours the limit is 24, and "25h" stops here.
        if (value > kMaxDuration / size)
            return std::nullopt;
    }
    value *= size;
    // For "1.5s" the scale drops to 100 ms and the 5 adds 500 ms. A fraction can still carry the
    // value past kMaxDuration, as in "24.5h"; ParseDuration turns that down.
    Nanoseconds scale = size;
    for (char c : fraction) {
        scale /= 10;  // digits below a nanosecond count for nothing
        value += (c - '0') * scale;
    }
    return value;
}

}  // namespace

std::optional<Nanoseconds> ParseDuration(std::string_view text, bool zero)
{
    if (text.empty())
        return std::nullopt;
    Nanoseconds total = 0;
    std::size_t next_unit = 0;
    std::size_t at = 0;
    // Each pass takes at least one digit or returns, so the loop ends on any text.
    while (at < text.size()) {
        const std::size_t start = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        std::string_view whole = text.substr(start, at - start);
        std::string_view fraction;
        // A point needs digits after it but not before: ".5s" is half a second, "5.s" is refused.
        if (at < text.size() && text[at] == '.') {
            const std::size_t fraction_start = ++at;
            while (at < text.size() && IsDigit(text[at]))
                ++at;
            fraction = text.substr(fraction_start, at - fraction_start);
            if (fraction.empty())
                return std::nullopt;
        }
        if (whole.empty() && fraction.empty())
            return std::nullopt;
        const std::size_t unit_start = at;
        while (at < text.size() && IsLetter(text[at]))
            ++at;
        std::string_view unit = text.substr(unit_start, at - unit_start);
        Nanoseconds size = 0;
        if (unit.empty()) {
            // A bare number is seconds, as sleep(1) reads it, and only on its own.
            if (start != 0 || at != text.size())
                return std::nullopt;
            size = kSecond;
        } else {
            // next_unit never moves back: in "1h30m" the search for "m" starts after "h", while in
            // "30m1h" the search for "h" runs off the table.
            for (; next_unit < std::size(kUnits) && kUnits[next_unit].name != unit; ++next_unit) {}
            if (next_unit == std::size(kUnits))
                return std::nullopt;  // unknown, repeated or out of order
            size = kUnits[next_unit++].size;
        }
        const std::optional<Nanoseconds> value = Component(whole, fraction, size);
        // Compared by subtraction: total never exceeds kMaxDuration, so the right side is not
        // negative and the sum below cannot overflow.
        if (!value || *value > kMaxDuration - total)
            return std::nullopt;
        total += *value;
    }
    // Zero can also come from a fraction too small to count, such as "0.0000000001s".
    if (total < 0 || (total == 0 && !zero))
        return std::nullopt;
    return total;
}

std::string FormatDuration(Nanoseconds duration)
{
    // Rounded once, before the split, so a carry reaches the larger units: 59.96 s becomes 600
    // tenths and prints "1m 00.0 s".
    const long long tenths = (duration + 50 * kMillisecond) / (100 * kMillisecond);
    const long long hours = tenths / 36000;
    const long long minutes = tenths / 600 % 60;
    const long long seconds = tenths / 10 % 60;
    char text[64];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lldh %02lldm %02lld s", hours, minutes, seconds);
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%lldm %02lld.%lld s", minutes, seconds, tenths % 10);
    else
        std::snprintf(text, sizeof text, "%lld.%lld s", seconds, tenths % 10);
    return text;
}

namespace {

// From a shot's first press to its last release: a 2 s lock-up and a 200 ms hold make 200 ms + 2 s
// + 200 ms = 2.4 s.
Nanoseconds ShotLength(const Plan& plan)
{
    return (plan.mirror_lockup > 0 ? kMirrorPress + plan.mirror_lockup : 0) + plan.hold;
}

}  // namespace

// Reports the first fault found. The ranges must be checked before the total, since a hold above
// zero keeps the divisor there above zero. With 24h holds and nothing else, 366 shots pass and 367
// do not.
std::string PlanError(const Plan& plan)
{
    const std::string up_to_a_day = " and up to 24h";
    if (plan.hold <= 0 || plan.hold > kMaxDuration)
        return "hold: not a duration above zero" + up_to_a_day;
    const struct {
        const char* name;
        Nanoseconds value;
    } others[] = {{"gap", plan.gap}, {"delay", plan.delay}, {"mirror lock-up", plan.mirror_lockup}};
    for (const auto& other : others)
        if (other.value < 0 || other.value > kMaxDuration)
            return std::string(other.name) + ": not a duration from zero" + up_to_a_day;
    if (plan.count < 1 || plan.count > kMaxCount)
        return "count: not a number of shots from 1 to " + std::to_string(kMaxCount);
    // delay + count * (shot + gap) - gap, where a shot and a gap are each at most a few days, so
    // only the product can overflow.
    if (plan.count > (kMaxSequence - plan.delay + plan.gap) / (ShotLength(plan) + plan.gap))
        return "count: " + std::to_string(plan.count) + " shots of that length take more than a year";
    return {};
}

// There is one gap fewer than shots: three of 200 ms, 5 s apart after a 2 s delay, take 2 + 0.6 +
// 10 = 12.6 s.
Nanoseconds SequenceLength(const Plan& plan)
{
    return plan.delay + plan.count * ShotLength(plan) + (plan.count - 1) * plan.gap;
}

std::string ShotOf(long shot, long count) { return "shot " + std::to_string(shot) + " of " + std::to_string(count); }

// Each release directly follows its own press, and the runner in sequence.cpp relies on that to
// get the hold from the step before. With no delay, a 2 s lock-up, a 200 ms hold and a 1 s gap,
// the steps fall at 0, 0.2, 2.2 and 2.4 s, and the next shot starts at 3.4 s.
std::vector<Step> Schedule(const Plan& plan)
{
    std::vector<Step> steps;
    Nanoseconds at = plan.delay;
    for (long shot = 1; shot <= plan.count; ++shot) {
        if (plan.mirror_lockup > 0) {
            steps.push_back({at, Action::kPress, shot, true});
            at += kMirrorPress;
            steps.push_back({at, Action::kRelease, shot, true});
            at += plan.mirror_lockup;
        }
        steps.push_back({at, Action::kPress, shot, false});
        at += plan.hold;
        steps.push_back({at, Action::kRelease, shot, false});
        at += plan.gap;
    }
    return steps;
}

}  // namespace exposure
