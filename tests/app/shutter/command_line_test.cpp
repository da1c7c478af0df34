// brisquel-shutter's command line: every option in each form, defaults, and one-line errors.
#include "app/shutter/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shutter;

namespace {

// Feeds argument lists to the command-line parser and reads back the Parsed it returns, which
// carries the options and an error text. An empty error means the line was accepted, so tests that
// expect success mostly assert that first and read the options afterwards. Tests of refused lines
// look at the error alone: it must name the offending option or operand and stay on one line. No
// test depends on state left by another.
constexpr Nanoseconds ms = exposure::kMillisecond;
constexpr Nanoseconds s = exposure::kSecond;

Parsed Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, TakesEveryOptionInEachForm)
{
    // One command in four spellings: separate values, values joined with =, short options, and
    // short options after the device. In -qm 2s, the q is a plain flag and the m takes its value
    // from the next argument.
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
        ASSERT_EQ(parsed.error, "") << form[0];
        const Options& o = parsed.options;
        const exposure::Plan& p = o.plan;
        EXPECT_EQ(o.device, "/dev/ttyUSB0");
        EXPECT_EQ(p.hold, 120 * s);
        EXPECT_EQ(p.count, 20);
        EXPECT_EQ(p.gap, 10 * s);
        EXPECT_EQ(p.delay, 5 * s);
        EXPECT_EQ(p.mirror_lockup, 2 * s);
        EXPECT_TRUE(o.quiet);
        EXPECT_FALSE(o.dry_run);
        EXPECT_EQ(o.log, "night.log");
    }
}

TEST(CommandLine, DefaultsAndOperands)
{
    Parsed parsed = Parse({"COM3"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.plan.hold, exposure::kDefaultHold);
    EXPECT_EQ(parsed.options.plan.count, 1);
    EXPECT_EQ(parsed.options.plan.gap, 0);
    EXPECT_EQ(parsed.options.plan.mirror_lockup, 0);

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
    // For -qx the error must name -x, the letter that is unknown; echoing only -qx would not
    // match, since that text does not contain -x. In the last case each value is acceptable alone,
    // but 100000 holds and 99999 gaps of a day make 199999 days, about 547 years, while signed
    // 64-bit nanoseconds reach only about 292.
    const Case cases[] = {
        {{}, "DEVICE"},
        {{"a", "b"}, "'b'"},
        {{""}, "DEVICE"},
        {{"--hold", "0", "x"}, "--hold"},
        {{"--hold=-1s", "x"}, "--hold"},
        {{"-t", "25h", "x"}, "-t"},
        {{"--gap", "soon", "x"}, "--gap"},
        {{"--delay", "", "x"}, "--delay"},
        {{"--delay", "-1s", "x"}, "--delay"},
        {{"--hold", "0s", "x"}, "--hold"},
        {{"--count", "0", "x"}, "--count"},
        {{"--count", "-3", "x"}, "--count"},
        {{"--count", "2.5", "x"}, "--count"},
        {{"--count", "100001", "x"}, "--count"},  // one past the largest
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
        // Brackets keep empty arguments visible in a failure: --delay with an empty value prints
        // as [--delay][][x].
        for (const std::string& a : c.arguments)
            joined += "[" + a + "]";
        // An empty error contains none of the names, so this also fails when a bad line is
        // accepted.
        EXPECT_NE(parsed.error.find(c.names), std::string::npos) << joined << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << joined;
    }
}

TEST(CommandLine, ZeroMeansNoneWhereHelpSaysSo)
{
    // 100000 shots of 1 ms take only 100 s in all, so the largest count is tried without making
    // the whole sequence too long.
    const Parsed parsed = Parse({"--gap", "0", "--delay=0s", "-m0", "--count", "100000", "--hold", "1ms", "x"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.plan.gap, 0);
    EXPECT_EQ(parsed.options.plan.delay, 0);
    EXPECT_EQ(parsed.options.plan.mirror_lockup, 0);
    EXPECT_EQ(parsed.options.plan.count, 100000);  // the largest count
}

TEST(CommandLine, EchoedValuesStayOnOneLine)
{
    // The argument holds a real newline; the error must show it as a backslash and an n. The
    // second input holds an ESC byte, which a terminal would take as the start of a control
    // sequence.
    const Parsed parsed = Parse({"--gap", "1s\nrm -rf /", "x"});
    EXPECT_NE(parsed.error.find("'1s\\nrm -rf /'"), std::string::npos) << parsed.error;
    EXPECT_EQ(Parse({"a", "b\x1b[2Jc"}).error.find('\x1b'), std::string::npos);
}

}  // namespace
