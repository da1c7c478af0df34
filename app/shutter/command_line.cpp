// brisquel-shutter's command line: its options, in getopt's forms, read into a plan.
#include "app/shutter/command_line.h"

#include "exposure/printable.h"

#include <optional>
#include <string_view>

namespace shutter {
namespace {

using exposure::Plan;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// Picks the branch of Apply that stores the value, and so which member pointer of an OptionSpec
// has to be set.
enum class Kind { kFlag, kDuration, kCount, kText };

// One row per option. Apply follows the member pointer that belongs to the row's kind without
// testing it, so a kFlag row needs `flag`, a kDuration row `duration` and a kText row `text`. A
// kCount row needs none, because Apply writes plan.count directly.
struct OptionSpec {
    std::string_view name;
    char letter;  // 0: long form only
    Kind kind;
    bool Options::*flag;
    Nanoseconds Plan::*duration;
    bool zero;  // a duration that may be 0, meaning none
    std::string Options::*text;
};

constexpr OptionSpec kOptions[] = {
    {"hold", 't', Kind::kDuration, nullptr, &Plan::hold, false, nullptr},
    {"count", 'c', Kind::kCount, nullptr, nullptr, false, nullptr},
    {"gap", 'g', Kind::kDuration, nullptr, &Plan::gap, true, nullptr},
    {"delay", 'd', Kind::kDuration, nullptr, &Plan::delay, true, nullptr},
    {"mirror-lockup", 'm', Kind::kDuration, nullptr, &Plan::mirror_lockup, true, nullptr},
    {"dry-run", 'n', Kind::kFlag, &Options::dry_run, nullptr, false, nullptr},
    {"quiet", 'q', Kind::kFlag, &Options::quiet, nullptr, false, nullptr},
    {"log", 'l', Kind::kText, nullptr, nullptr, false, &Options::log},
    {"help", 'h', Kind::kFlag, &Options::help, nullptr, false, nullptr},
    {"version", 'V', Kind::kFlag, &Options::version, nullptr, false, nullptr},
};

// Matches whole names only: "--dry" is unknown, not short for "--dry-run". The null result is the
// caller's cue to report the option.
const OptionSpec* FindLong(std::string_view name)
{
    for (const OptionSpec& spec : kOptions)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

const OptionSpec* FindShort(char letter)
{
    for (const OptionSpec& spec : kOptions)
        if (spec.letter == letter)
            return &spec;
    return nullptr;
}

std::string Quoted(std::string_view text) { return "'" + exposure::Printable(text) + "'"; }

// Stores one option's value; the error names the option as the user wrote it.
std::string Apply(const OptionSpec& spec, const std::string& written, const std::string& value, Options& options)
{
    switch (spec.kind) {
    case Kind::kFlag:
        options.*spec.flag = true;
        return {};
    case Kind::kText:
        // An empty name has to be refused here, since main takes an empty Options::log to mean
        // that no log was asked for.
        if (value.empty())
            return written + ": an empty file name";
        options.*spec.text = value;
        return {};
    case Kind::kDuration: {
        const std::optional<Nanoseconds> duration = exposure::ParseDuration(value, spec.zero);
        if (!duration)
            return written + ": " + Quoted(value) + " is not a duration " + (spec.zero ? "from 0" : "above zero") +
                   " up to 24h (say 250ms, 30s, 5m or 1h30m)";
        options.plan.*spec.duration = *duration;
        return {};
    }
    case Kind::kCount: {
        long count = 0;
        // The length is capped before std::stol runs, so the conversion cannot overflow and throw.
        // Leading zeros count towards the cap: "0000005" is read as 5, while "00000005" is refused
        // for its eight characters.
        bool digits = !value.empty() && value.size() <= 7;  // kMaxCount has six digits
        // std::stol alone would skip leading blanks, accept a sign and stop quietly at the "x" of
        // "5x"; testing each character refuses all three.
        for (char c : value)
            digits = digits && IsDigit(c);
        if (digits)
            count = std::stol(value);
        if (!digits || count < 1 || count > exposure::kMaxCount)
            return written + ": " + Quoted(value) + " is not a number of shots from 1 to " +
                   std::to_string(exposure::kMaxCount);
        options.plan.count = count;
        return {};
    }
    }
    return {};
}

}  // namespace

// Reads the arguments once, left to right, and returns at the first error. A repeated option
// overwrites its earlier value, so "-c 3 -c 5" gives 5 shots. On an error the options may be
// partly filled in, so callers test `error` before using them.
Parsed ParseCommandLine(const std::vector<std::string>& arguments)
{
    Parsed parsed;
    Options& options = parsed.options;
    std::vector<std::string> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as operands. Operands may stand before, between
        // or after options, so they are collected here and judged only after the loop.
        if (options_end || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        // Only the first "--" is dropped. A later one meets options_end in the test above and
        // becomes an operand.
        if (argument == "--") {
            options_end = true;
            continue;
        }
        // What each option needs next: its value from "=value", the rest of "-cVALUE", or the
        // next argument.
        auto take_value = [&](const OptionSpec& spec, const std::string& written,
                              std::optional<std::string> attached) -> std::string {
            // Only the long form can attach something to a flag: "--quiet=" and "--quiet=1" both
            // end here, while "-q1" is read as the flag q followed by an option "1".
            if (spec.kind == Kind::kFlag) {
                if (attached)
                    return written + ": takes no value";
                return Apply(spec, written, {}, options);
            }
            // Absent and empty differ: "--hold=" carries an empty value on to Apply, while
            // "--hold" takes the next argument.
            if (!attached) {
                if (i + 1 == arguments.size())
                    return written + ": needs a value";
                // `i` is captured by reference, so advancing it makes the outer loop skip the
                // value. The next argument is taken whatever it looks like: "-l -q" logs to a file
                // named "-q".
                attached = arguments[++i];
            }
            return Apply(spec, written, *attached, options);
        };
        std::string error;
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            // For "--hold=5s" the first '=' is at index 6, so the name is the 4 characters from
            // index 2, "hold". Any further '=' stays in the value.
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* spec = FindLong(name);
            if (!spec) {
                parsed.error = "unknown option " + Quoted(argument.substr(0, equals));
                return parsed;
            }
            std::optional<std::string> attached;
            if (equals != std::string::npos)
                attached = argument.substr(equals + 1);
            error = take_value(*spec, "--" + name, attached);
        } else {
            // Short options, bundled as getopt bundles them: "-qn", "-c5", "-c 5".
            for (std::size_t at = 1; at < argument.size() && error.empty(); ++at) {
                const OptionSpec* spec = FindShort(argument[at]);
                if (!spec) {
                    parsed.error = "unknown option " + Quoted(std::string("-") + argument[at]);
                    return parsed;
                }
                const std::string written = std::string("-") + argument[at];
                if (spec->kind == Kind::kFlag) {
                    error = take_value(*spec, written, std::nullopt);
                    continue;
                }
                // The rest of the argument is the value, so the bundle ends here: "-qc5" sets
                // quiet, then passes "5" to count. An '=' is not stripped in this form, so "-c=5"
                // passes "=5" and is refused.
                std::optional<std::string> attached;
                if (at + 1 < argument.size())
                    attached = argument.substr(at + 1);
                error = take_value(*spec, written, attached);
                break;
            }
        }
        if (!error.empty()) {
            parsed.error = error;
            return parsed;
        }
    }
    // Comes before the DEVICE and plan checks, so that "--help" works alone. A bad option anywhere
    // on the line has already returned its error.
    if (options.help || options.version)
        return parsed;
    if (operands.empty()) {
        parsed.error = "no DEVICE given";
    } else if (operands.size() > 1) {
        parsed.error = "one DEVICE only: " + Quoted(operands[1]) + " is one too many";
    } else if (operands[0].empty()) {
        parsed.error = "DEVICE: an empty name";
    } else if (const std::string error = exposure::PlanError(options.plan); !error.empty()) {
        // The plan is checked as a whole once every option is in. The "--" completes an option
        // name, so PlanError's text has to begin with one.
        parsed.error = "--" + error;
    } else {
        options.device = operands[0];
    }
    return parsed;
}

}  // namespace shutter
