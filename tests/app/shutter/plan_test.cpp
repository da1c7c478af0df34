// brisquel-shutter's plan: durations as written, the command line's errors, and the schedule.
#include "app/shutter/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shutter;

namespace {

// Follows a shooting plan from text to timetable: durations are read and printed, command lines
// become Options, and Schedule turns Options into timed press and release steps. Times are counted
// in nanoseconds, and the tests write them as multiples of ms and s. The duration and command-line
// tests run tables of inputs, where a refusal shows as an empty optional or a non-empty error. The
// schedule test fills Options by hand, so it does not depend on the parser.
constexpr Nanoseconds ms = kMillisecond;
constexpr Nanoseconds s = kSecond;

TEST(Duration, ReadsWhatUsersWrite)
{
    // Zero can stand for refusal because no accepted text yields it: 0, 0s and 0h0m are refused
    // themselves.
    struct Case {
        const char* text;
        Nanoseconds expected;  // 0: refused
    };
    // Units add up, so 1h30m15s500ms is 3600 + 1800 + 15 seconds and 500 ms. A part may exceed its
    // usual range: 23h60m is exactly 24 hours and passes, while 24h1ms is one millisecond over and
    // fails. The two overflow rows differ: the 23-digit number does not fit 64 bits at all, while
    // 9223372036854775807 fits a signed one but not once scaled from milliseconds to nanoseconds.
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
        {"0", 0},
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
        // The fallback of 0 only fills in the failure message. In the other branch the fallback is
        // -1, which matches no expected value, so a wrongly refused text fails there without
        // reading an empty optional.
        if (c.expected == 0)
            EXPECT_FALSE(got) << "'" << c.text << "' read as " << got.value_or(0);
        else
            EXPECT_EQ(got.value_or(-1), c.expected) << "'" << c.text << "'";
    }
}

TEST(Duration, PrintsForPeople)
{
    EXPECT_EQ(FormatDuration(200 * ms), "0.2 s");
    EXPECT_EQ(FormatDuration(30 * s), "30.0 s");
    EXPECT_EQ(FormatDuration(150 * s + 400 * ms), "2m 30.4 s");
    // From an hour up the seconds are whole and padded to two digits; the shorter durations above
    // keep one decimal.
    EXPECT_EQ(FormatDuration(5400 * s), "1h 30m 00 s");
}

Parsed Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, TakesEveryOptionInEachForm)
{
    const std::vector<std::vector<std::string>> forms = {
        {"--hold", "2m", "--count", "20", "--gap", "10s", "--delay", "5s", "--mirror-lockup", "2s", "--quiet", "--log",
         "night.log", "/dev/ttyUSB0"},
        {"--hold=2m", "--count=20", "--gap=10s", "--delay=5s", "--mirror-lockup=2s", "-q", "--log=night.log",
         "/dev/ttyUSB0"},
        {"-t", "2m", "-c20", "-g10s", "-d", "5s", "-qm", "2s", "-lnight.log", "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", "-t2m", "-c", "20", "-g", "10s", "-d5s", "-m2s", "-q", "-l", "night.log"},
    };
    for (const auto& form : forms) {
        const Parsed parsed = Parse(form);
        // ASSERT leaves the whole test, so the first form that is refused ends the loop, and its
        // first argument in the message tells which one it was.
        ASSERT_EQ(parsed.error, "") << form[0];
        const Options& o = parsed.options;
        EXPECT_EQ(o.device, "/dev/ttyUSB0");
        EXPECT_EQ(o.hold, 120 * s);
        EXPECT_EQ(o.count, 20);
        EXPECT_EQ(o.gap, 10 * s);
        EXPECT_EQ(o.delay, 5 * s);
        EXPECT_EQ(o.mirror_lockup, 2 * s);
        EXPECT_TRUE(o.quiet);
        EXPECT_FALSE(o.dry_run);
        EXPECT_EQ(o.log, "night.log");
    }
}

TEST(CommandLine, DefaultsAndOperands)
{
    Parsed parsed = Parse({"COM3"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.hold, kDefaultHold);
    EXPECT_EQ(parsed.options.count, 1);
    EXPECT_EQ(parsed.options.gap, 0);
    EXPECT_EQ(parsed.options.mirror_lockup, 0);

    parsed = Parse({"-n", "--", "-weird-name"});  // after "--" even a dash is the device
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.device, "-weird-name");
    EXPECT_TRUE(parsed.options.dry_run);

    EXPECT_TRUE(Parse({"--help"}).options.help);  // no DEVICE needed
    EXPECT_TRUE(Parse({"-V"}).options.version);
}

TEST(CommandLine, EveryErrorIsOneLineNamingTheOption)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* names;  // what the error must name
    };
    // A mirror lock-up of 0s is refused when written out, although leaving the option out gives 0;
    // here omission is the way to ask for none.
    const Case cases[] = {
        {{}, "DEVICE"},
        {{"a", "b"}, "'b'"},
        {{""}, "DEVICE"},
        {{"--hold", "0", "x"}, "--hold"},
        {{"--hold=-1s", "x"}, "--hold"},
        {{"-t", "25h", "x"}, "-t"},
        {{"--gap", "soon", "x"}, "--gap"},
        {{"--delay", "", "x"}, "--delay"},
        {{"--mirror-lockup", "0s", "x"}, "--mirror-lockup"},
        {{"--count", "0", "x"}, "--count"},
        {{"--count", "-3", "x"}, "--count"},
        {{"--count", "2.5", "x"}, "--count"},
        {{"--count", "100001", "x"}, "--count"},
        {{"--count", "99999999999999999999", "x"}, "--count"},
        {{"-c", "x"}, "-c"},          // the device taken as the count
        {{"x", "--hold"}, "--hold"},  // no value left
        {{"--log=", "x"}, "--log"},
        {{"--quiet=yes", "x"}, "--quiet"},
        {{"--bogus", "x"}, "--bogus"},
        {{"--hol", "1s", "x"}, "--hol"},  // no abbreviations: a script says what it means
        {{"-x", "x"}, "-x"},
        {{"-qx", "x"}, "-x"},
        {{"--count", "100000", "--hold", "24h", "--gap", "24h", "x"}, "--count"},  // years long
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        std::string joined;
        for (const std::string& a : c.arguments)
            joined += "[" + a + "]";
        EXPECT_NE(parsed.error.find(c.names), std::string::npos) << joined << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << joined;
    }
}

TEST(Schedule, ShotsGapsDelayAndLockUp)
{
    Options o;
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
    // The first press waits for the 5 s delay, its release comes after the 30 s hold at 35 s, and
    // the next press after the 10 s gap at 45 s. A full cycle is therefore 40 s, which puts the
    // third press at 85 s. Shots are numbered from 1.
    std::vector<Expected> expected = {
        {5 * s, Action::kPress, 1, false},  {35 * s, Action::kRelease, 1, false},
        {45 * s, Action::kPress, 2, false}, {75 * s, Action::kRelease, 2, false},
        {85 * s, Action::kPress, 3, false}, {115 * s, Action::kRelease, 3, false},
    };
    // Captures o and expected by reference, so the second call sees the values changed in between.
    // The size check must come before the loop, which indexes both lists by the same i; when it
    // fails it leaves only this lambda, and the test goes on.
    auto check = [&](const char* what) {
        const std::vector<Step> steps = Schedule(o);
        ASSERT_EQ(steps.size(), expected.size()) << what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].at, expected[i].at) << what << " step " << i;
            EXPECT_EQ(steps[i].action, expected[i].action) << what << " step " << i;
            EXPECT_EQ(steps[i].shot, expected[i].shot) << what << " step " << i;
            EXPECT_EQ(steps[i].mirror, expected[i].mirror) << what << " step " << i;
        }
        // The gap lies between shots only: the plain run is 115 s long, not 125 s.
        EXPECT_EQ(SequenceLength(o), expected.back().at) << what;  // nothing after the last release
    };
    check("plain");

    o.count = 2;
    o.mirror_lockup = 2 * s;
    // The expected times use the constant itself, so they stay right if the length of the mirror
    // press changes.
    const Nanoseconds up = kMirrorPress;
    // Hold, gap and delay carry over from the first run. Each shot now has four steps with the
    // same shot number: a mirror press, its release after up, then the exposure's press and
    // release. The 2 s lock-up counts from the mirror release, so with the mirror pressed at 5 s
    // the exposure starts at 7 s + up and ends at 37 s + up. Each shot adds one more up to all
    // later times.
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
