// brisquel-shutter's plan: durations, the command line and the schedule of steps.
#include "app/shutter/plan.h"

#include <cstdio>

namespace shutter {
namespace {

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
        if (value > kMaxDuration / size)
            return std::nullopt;
    }
    value *= size;
    Nanoseconds scale = size;
    for (char c : fraction) {
        scale /= 10;  // digits below a nanosecond count for nothing
        value += (c - '0') * scale;
    }
    return value;
}

}  // namespace

std::optional<Nanoseconds> ParseDuration(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    Nanoseconds total = 0;
    std::size_t next_unit = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        std::string_view whole = text.substr(start, at - start);
        std::string_view fraction;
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
            for (; next_unit < std::size(kUnits) && kUnits[next_unit].name != unit; ++next_unit) {}
            if (next_unit == std::size(kUnits))
                return std::nullopt;  // unknown, repeated or out of order
            size = kUnits[next_unit++].size;
        }
        const std::optional<Nanoseconds> value = Component(whole, fraction, size);
        if (!value || *value > kMaxDuration - total)
            return std::nullopt;
        total += *value;
    }
    if (total <= 0)
        return std::nullopt;
    return total;
}

std::string FormatDuration(Nanoseconds duration)
{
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

enum class Kind { kFlag, kDuration, kCount, kText };

struct OptionSpec {
    std::string_view name;
    char letter;  // 0: long form only
    Kind kind;
    bool Options::*flag;
    Nanoseconds Options::*duration;
    std::string Options::*text;
};

constexpr OptionSpec kOptions[] = {
    {"hold", 't', Kind::kDuration, nullptr, &Options::hold, nullptr},
    {"count", 'c', Kind::kCount, nullptr, nullptr, nullptr},
    {"gap", 'g', Kind::kDuration, nullptr, &Options::gap, nullptr},
    {"delay", 'd', Kind::kDuration, nullptr, &Options::delay, nullptr},
    {"mirror-lockup", 'm', Kind::kDuration, nullptr, &Options::mirror_lockup, nullptr},
    {"dry-run", 'n', Kind::kFlag, &Options::dry_run, nullptr, nullptr},
    {"quiet", 'q', Kind::kFlag, &Options::quiet, nullptr, nullptr},
    {"log", 'l', Kind::kText, nullptr, nullptr, &Options::log},
    {"help", 'h', Kind::kFlag, &Options::help, nullptr, nullptr},
    {"version", 'V', Kind::kFlag, &Options::version, nullptr, nullptr},
};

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

// Whether the sequence ends within kMaxSequence: delay + count * (shot + gap) - gap, where a
// shot and a gap are each at most a few days, so only the product can overflow.
bool WithinAYear(const Options& options)
{
    const Nanoseconds lockup = options.mirror_lockup > 0 ? kMirrorPress + options.mirror_lockup : 0;
    const Nanoseconds period = lockup + options.hold + options.gap;
    return options.count <= (kMaxSequence - options.delay + options.gap) / period;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Stores one option's value; the error names the option as the user wrote it.
std::string Apply(const OptionSpec& spec, const std::string& written, const std::string& value, Options& options)
{
    switch (spec.kind) {
    case Kind::kFlag:
        options.*spec.flag = true;
        return {};
    case Kind::kText:
        if (value.empty())
            return written + ": an empty file name";
        options.*spec.text = value;
        return {};
    case Kind::kDuration: {
        const std::optional<Nanoseconds> duration = ParseDuration(value);
        if (!duration)
            return written + ": " + Quoted(value) +
                   " is not a duration above zero and up to 24h (say 250ms, 30s, 5m or 1h30m)";
        options.*spec.duration = *duration;
        return {};
    }
    case Kind::kCount: {
        long count = 0;
        bool digits = !value.empty() && value.size() <= 7;  // kMaxCount has six
        for (char c : value)
            digits = digits && IsDigit(c);
        if (digits)
            count = std::stol(value);
        if (!digits || count < 1 || count > kMaxCount)
            return written + ": " + Quoted(value) + " is not a number of shots from 1 to " + std::to_string(kMaxCount);
        options.count = count;
        return {};
    }
    }
    return {};
}

}  // namespace

Parsed ParseCommandLine(const std::vector<std::string>& arguments)
{
    Parsed parsed;
    Options& options = parsed.options;
    std::vector<std::string> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_end || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        // What each option needs next: its value from "=value", the rest of "-cVALUE", or the
        // next argument.
        auto take_value = [&](const OptionSpec& spec, const std::string& written,
                              std::optional<std::string> attached) -> std::string {
            if (spec.kind == Kind::kFlag) {
                if (attached)
                    return written + ": takes no value";
                return Apply(spec, written, {}, options);
            }
            if (!attached) {
                if (i + 1 == arguments.size())
                    return written + ": needs a value";
                attached = arguments[++i];
            }
            return Apply(spec, written, *attached, options);
        };
        std::string error;
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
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
    if (options.help || options.version)
        return parsed;
    if (operands.empty()) {
        parsed.error = "no DEVICE given";
    } else if (operands.size() > 1) {
        parsed.error = "one DEVICE only: " + Quoted(operands[1]) + " is one too many";
    } else if (operands[0].empty()) {
        parsed.error = "DEVICE: an empty name";
    } else if (!WithinAYear(options)) {
        parsed.error = "--count: " + std::to_string(options.count) + " shots of that length take more than a year";
    } else {
        options.device = operands[0];
    }
    return parsed;
}

Nanoseconds SequenceLength(const Options& options)
{
    const Nanoseconds lockup = options.mirror_lockup > 0 ? kMirrorPress + options.mirror_lockup : 0;
    const Nanoseconds shot = lockup + options.hold;
    return options.delay + options.count * shot + (options.count - 1) * options.gap;
}

std::vector<Step> Schedule(const Options& options)
{
    std::vector<Step> steps;
    Nanoseconds at = options.delay;
    for (long shot = 1; shot <= options.count; ++shot) {
        if (options.mirror_lockup > 0) {
            steps.push_back({at, Action::kPress, shot, true});
            at += kMirrorPress;
            steps.push_back({at, Action::kRelease, shot, true});
            at += options.mirror_lockup;
        }
        steps.push_back({at, Action::kPress, shot, false});
        at += options.hold;
        steps.push_back({at, Action::kRelease, shot, false});
        at += options.gap;
    }
    return steps;
}

}  // namespace shutter
