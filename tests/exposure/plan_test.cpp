// The plan of a sequence: durations as written, the bounds of a plan, and the schedule.
#include "exposure/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace exposure;

namespace {

constexpr Nanoseconds ms = kMillisecond;
constexpr Nanoseconds s = kSecond;

TEST(Duration, ReadsWhatUsersWrite)
{
    struct Case {
        const char* text;
        // The 0 marker works because no row here is meant to yield a zero duration. Texts that
        // legitimately read as zero are checked in ZeroWhereZeroMeansNone.
        Nanoseconds expected;  // 0: refused
    };
    // The parts add up, so "1h30m15s500ms" is 3600 + 1800 + 15 s plus 500 ms. A smaller unit may
    // exceed its usual range, as the 60 minutes in "23h60m" show. The day's limit applies to the
    // sum: "24h" passes and "24h1ms" does not. Fractions are cut, not rounded, which is why 1.9 ns
    // gives 1.
    const Case cases[] = {
        {"250ms", 250 * ms},
        {"30s", 30 * s},
        {"5m", 300 * s},
        {"1h30m", 5400 * s},
        {"1h30m15s500ms", 5415 * s + 500 * ms},
        {"2m30s", 150 * s},
        {"1.5s", 1500 * ms},
        {".5s", 500 * ms},
        {"0.2", 200 * ms},  // a bare number is seconds
        {"10", 10 * s},
        {"0.0000000019s", 1},    // below a nanosecond counts for nothing
        {"24h", 24 * 3600 * s},  // the longest
        {"23h60m", 24 * 3600 * s},
        {"", 0},
        {"0", 0},  // zero only where the caller allows it: below
        {"0s", 0},
        {"0h0m", 0},
        {"-5s", 0},
        {"+5s", 0},
        {"5", 5 * s},
        {"5x", 0},
        {"5 s", 0},
        {" 5s", 0},
        {"5S", 0},    // units are lower case, as sleep(1) and systemd write them
        {"1m1h", 0},  // out of order
        {"1s1s", 0},  // twice
        {"30", 30 * s},
        {"1h30", 0},  // a bare number only on its own
        {"s", 0},
        {"1.s", 0},
        {"1..5s", 0},
        {"24h1ms", 0},  // more than a day
        {"25h", 0},
        {"99999999999999999999999s", 0},  // overflow
        {"9223372036854775807ms", 0},
    };
    for (const Case& c : cases) {
        const std::optional<Nanoseconds> got = ParseDuration(c.text);
        // In the other branch, value_or(-1) makes a refused text fail the comparison, since no row
        // expects -1.
        if (c.expected == 0)
            EXPECT_FALSE(got) << "'" << c.text << "' read as " << got.value_or(0);
        else
            EXPECT_EQ(got.value_or(-1), c.expected) << "'" << c.text << "'";
    }
}

TEST(Duration, PrintsForPeople)
{
    // The precision depends on the size: tenths of a second below an hour, whole two-digit seconds
    // from there on. 150.4 s splits into 2 * 60 + 30.4, and 5400 s into 3600 + 30 * 60 + 0.
    EXPECT_EQ(FormatDuration(200 * ms), "0.2 s");
    EXPECT_EQ(FormatDuration(30 * s), "30.0 s");
    EXPECT_EQ(FormatDuration(150 * s + 400 * ms), "2m 30.4 s");
    EXPECT_EQ(FormatDuration(5400 * s), "1h 30m 00 s");
}

TEST(Duration, ZeroWhereZeroMeansNone)
{
    for (const char* zero : {"0", "0s", "0ms", "0h0m", "0.0s"}) {
        // The fallback must not be 0 here, or a refusal would pass for a parsed zero.
        EXPECT_EQ(ParseDuration(zero, true).value_or(-1), 0) << zero;
        EXPECT_FALSE(ParseDuration(zero)) << zero;
    }
    // Allowing zero does not allow a sign: "-0" is refused though its value is zero, and so is
    // empty text.
    for (const char* bad : {"", "-0", "-1s", "+0"})
        EXPECT_FALSE(ParseDuration(bad, true)) << "'" << bad << "'";
    EXPECT_EQ(ParseDuration("1s", true).value_or(-1), s);
}

TEST(Plan, TheBoundsOfWhatCanRun)
{
    struct Case {
        const char* name;
        Plan plan;
        const char* error;  // what the error must name, or "" for none
    };
    // Delay and lock-up default to zero, so a row spells them out only when it tests them.
    auto with = [](long count, Nanoseconds hold, Nanoseconds gap, Nanoseconds delay = 0, Nanoseconds lockup = 0) {
        Plan plan;
        plan.count = count;
        plan.hold = hold;
        plan.gap = gap;
        plan.delay = delay;
        plan.mirror_lockup = lockup;
        return plan;
    };
    // The year's bound is on the whole sequence, so a plan can break it with each field within its
    // own limit. With a day for each hold and gap, 182 shots take 182 holds and the 181 gaps
    // between them, 363 days.
    const Case cases[] = {
        {"the default", Plan{}, ""},
        {"the largest count", with(kMaxCount, 1 * ms, 0), ""},
        {"one more", with(kMaxCount + 1, 1 * ms, 0), "count"},
        {"no shot", with(0, 1 * s, 0), "count"},
        {"zero gap, delay and lock-up", with(3, 1 * s, 0, 0, 0), ""},
        {"a day each", with(2, kMaxDuration, kMaxDuration, kMaxDuration, kMaxDuration), ""},
        {"no hold", with(1, 0, 0), "hold"},
        {"a hold past a day", with(1, kMaxDuration + 1, 0), "hold"},
        {"a negative gap", with(2, 1 * s, -1), "gap"},
        {"a negative delay", with(1, 1 * s, 0, -1), "delay"},
        {"a negative lock-up", with(1, 1 * s, 0, 0, -1), "mirror lock-up"},
        {"a year long", with(kMaxCount, kMaxDuration, kMaxDuration), "year"},
        {"just within a year", with(182, kMaxDuration, kMaxDuration), ""},
    };
    for (const Case& c : cases) {
        const std::string error = PlanError(c.plan);
        // A refusal is matched by a fragment, leaving the wording free. A plan wrongly accepted
        // fails too, because the fragment is not found in an empty error.
        if (*c.error == 0)
            EXPECT_EQ(error, "") << c.name;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": '" << error << "'";
    }
}

TEST(Schedule, ShotsGapsDelayAndLockUp)
{
    Plan o;
    o.hold = 30 * s;
    o.count = 3;
    o.gap = 10 * s;
    o.delay = 5 * s;
    struct Expected {
        Nanoseconds at;
        Action action;
        long shot;
        bool mirror;
    };
    // Times count from the start of the sequence, delay included: press at 5 s, release 30 s later
    // at 35 s, then the 10 s gap to the next press at 45 s.
    std::vector<Expected> expected = {
        {5 * s, Action::kPress, 1, false},  {35 * s, Action::kRelease, 1, false},
        {45 * s, Action::kPress, 2, false}, {75 * s, Action::kRelease, 2, false},
        {85 * s, Action::kPress, 3, false}, {115 * s, Action::kRelease, 3, false},
    };
    // Captures by reference, so each call checks `o` and `expected` as they stand then; change
    // both before calling again.
    auto check = [&](const char* what) {
        const std::vector<Step> steps = Schedule(o);
        // Guards the indexing of `expected` below. On a mismatch it leaves only this lambda, and
        // the test goes on to its next part.
        ASSERT_EQ(steps.size(), expected.size()) << what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].at, expected[i].at) << what << " step " << i;
            EXPECT_EQ(steps[i].action, expected[i].action) << what << " step " << i;
            EXPECT_EQ(steps[i].shot, expected[i].shot) << what << " step " << i;
            EXPECT_EQ(steps[i].mirror, expected[i].mirror) << what << " step " << i;
        }
        // No gap follows the last shot: the plain plan ends at 115 s, not 125 s.
        EXPECT_EQ(SequenceLength(o), expected.back().at) << what;  // nothing after the last release
    };
    check("plain");

    // Hold, gap and delay carry over from the plain plan.
    o.count = 2;
    o.mirror_lockup = 2 * s;
    const Nanoseconds up = kMirrorPress;
    // Each shot now takes two press and release pairs under the same shot number, told apart by
    // `mirror`. The lock-up runs from the mirror release: 5 s + up, plus 2 s, puts the exposure
    // press at 7 s + up. Each shot adds one more `up` to all that follows it.
    expected = {
        {5 * s, Action::kPress, 1, true},
        {5 * s + up, Action::kRelease, 1, true},
        {7 * s + up, Action::kPress, 1, false},
        {37 * s + up, Action::kRelease, 1, false},
        {47 * s + up, Action::kPress, 2, true},  // the gap runs to the next mirror press
        {47 * s + 2 * up, Action::kRelease, 2, true},
        {49 * s + 2 * up, Action::kPress, 2, false},
        {79 * s + 2 * up, Action::kRelease, 2, false},
    };
    check("mirror lock-up");
}

}  // namespace
