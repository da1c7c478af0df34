// brisquel-shutter's report of a sequence: one phrase for each state and event, said to the
// terminal, to a pipe and to the log alike.
#include "app/shutter/report.h"

#include "app/shutter/signals.h"
#include "app/shutter/terminal.h"
#include "exposure/clock.h"
#include "exposure/printable.h"
#include "exposure/requests.h"

#include <algorithm>

namespace shutter {
namespace {

using exposure::Action;
using exposure::FormatDuration;
using exposure::kMillisecond;
using exposure::Nanoseconds;

std::string Tenths(Nanoseconds duration)
{
    // A wait already past its end comes in negative. Without the clamp, -250 ms would give -1
    // tenth and print as "0.-1 s".
    duration = std::max<Nanoseconds>(duration, 0);
    // Adding 99 ms before the division rounds up: 1 ms gives 100 / 100 = 1, "0.1 s", and 1201 ms
    // gives 1300 / 100 = 13, "1.3 s".
    const long long tenths = (duration + 99 * kMillisecond) / (100 * kMillisecond);  // never shows 0.0 early
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string StepName(const exposure::Step& step)
{
    return std::string(step.action == Action::kPress ? "pressed" : "released") + " shot " + std::to_string(step.shot) +
           (step.mirror ? " mirror" : "");
}

// Where in the sequence an end came: "during shot 2 of 5", "after shot 2 of 5", "before shot 1 of
// 5"; without the count ("during shot 2") as the log names shots.
std::string Where(const exposure::Outcome& outcome, long count)
{
    // Finish passes 0 for the log's lines and the plan's count for those shown to the user.
    const std::string of = count > 0 ? " of " + std::to_string(count) : "";
    if (outcome.in_shot)
        return "during shot " + std::to_string(outcome.shot) + of;
    // Shot 0 means that no shot had begun, and "after shot 0" would name one that does not exist.
    if (outcome.shot == 0)
        return "before shot 1" + of;
    return "after shot " + std::to_string(outcome.shot) + of;
}

}  // namespace

std::string Report::Shot(long shot) const { return exposure::ShotOf(shot, options_.plan.count); }

// The order of the tests matters. While something is pressed, the time left runs to its release.
// Otherwise a coming press that is not the mirror's, in a plan with lockup, means the mirror is
// already up, and this must be settled before the wait is called a plain delay or gap.
void Report::Waiting(const exposure::Step& next, Nanoseconds left, bool pressed)
{
    const std::string shot = Shot(next.shot);
    if (pressed)
        progress_.Status(shot + (next.mirror ? ": mirror up, " : ": exposing, ") + Tenths(left) + " left");
    else if (next.action == Action::kPress && !next.mirror && options_.plan.mirror_lockup > 0)
        progress_.Status(shot + ": mirror up, " + Tenths(left) + " to the exposure");
    else if (first_wait_)
        progress_.Status("delay, " + Tenths(left) + " to " + shot);
    else
        progress_.Status("waiting, " + Tenths(left) + " to " + shot);
}

void Report::Pressed(const exposure::Step& step, Nanoseconds at)
{
    // Cleared by the first press, the mirror's included, and never set again. Waiting leaves it
    // alone, so repeated updates of the opening wait all say "delay".
    first_wait_ = false;
    log_.Write(StepName(step), at);
    progress_.Event(Shot(step.shot) + (step.mirror ? ": mirror up" : ": pressed"));
}

void Report::Released(const exposure::Step& step, Nanoseconds at, Nanoseconds held, Nanoseconds late)
{
    log_.Write(StepName(step), at);
    // A mirror release goes to the log alone; the shot's own release is the one shown as an event.
    if (!step.mirror)
        progress_.Event(Shot(step.shot) + ": released after " + FormatDuration(held));
    if (late > 0) {
        // Said where it stays: the camera got a longer exposure than asked.
        const std::string what = Shot(step.shot) + (step.mirror ? " mirror" : "") + " held " + FormatDuration(held) +
                                 ", " + FormatDuration(late) + " longer than asked (stopped, suspended or starved)";
        log_.Write("overran " + what, at);
        progress_.Summary(what);
    }
}

// With `cut`, `shot` is the one that was being exposed; without it, the one still to come.
void Report::Pause(long shot, bool cut)
{
    const std::string what = cut ? "paused: " + Shot(shot) + " cut short and released" : "paused before " + Shot(shot);
    log_.Write(what);
    progress_.Summary(what + "; fg to go on");
    // This must come last: the process stops inside the call, so anything written after it would
    // appear only once the process is continued.
    StopHere();
}

void Report::Resumed(Nanoseconds stopped)
{
    const std::string what = "resumed after " + FormatDuration(stopped) + "; the rest of the plan moves with it";
    log_.Write(what);
    progress_.Summary(what);
}

// Logs why the sequence ended, then shows the totals and picks the exit status. A completed
// sequence gets no reason line in the log.
int Report::Finish(const exposure::Outcome& outcome)
{
    using exposure::Ending;
    const long count = options_.plan.count;
    const std::string device = exposure::Printable(options_.device);
    if (outcome.ending == Ending::kDeviceLost)
        log_.Write("lost the device " + Where(outcome, 0));
    else if (outcome.ending == Ending::kLineFailed)
        log_.Write(std::string("the ") + outcome.failed_call + " call failed " + Where(outcome, 0));
    else if (outcome.ending == Ending::kCancelled)
        log_.Write(std::string("cancelled ") + exposure::CancelName());
    else if (outcome.ending == Ending::kStoppedAsAsked)
        log_.Write("stopped " + Where(outcome, 0) + " as asked");
    // Uses StepName's wording, so that a shot cut short by the ending reads in the log like any
    // other release.
    if (outcome.cut_short)
        log_.Write("released shot " + std::to_string(outcome.shot));

    // The plural follows the planned count, not the number taken: "1 of 5 shots", but "0 of 1
    // shot".
    std::string taken = std::to_string(outcome.taken) + " of " + std::to_string(count) +
                        (count == 1 ? " shot" : " shots") + " taken in " + FormatDuration(outcome.length);
    if (outcome.overran > 0)
        taken += "; " + std::to_string(outcome.overran) + " held longer than asked";
    if (outcome.cut > 0)
        taken += "; " + std::to_string(outcome.cut) + " cut short by a pause";
    // One overrun or one shot cut by a pause is enough for kOffPlan. Only the completed and
    // stopped-as-asked endings use this; the others have their own status.
    const int planned = outcome.overran + outcome.cut > 0 ? kOffPlan : kDone;
    switch (outcome.ending) {
    case Ending::kCompleted:
        progress_.Summary(taken);
        return planned;
    case Ending::kStoppedAsAsked:
        progress_.Summary("stopped " + Where(outcome, count) + " as asked; " + taken);
        return planned;
    case Ending::kCancelled:
        progress_.Summary(taken + "; cancelled by " + exposure::CancelName() +
                          (outcome.cut_short ? ", " + Shot(outcome.shot) + " cut short and released" : ""));
        // The status recorded with the request, such as 130 for Ctrl+C on Windows.
        return exposure::CancelStatus();
    case Ending::kDeviceLost:
        progress_.Summary(taken);
        PrintError(device + ": the device stopped answering " + Where(outcome, count) + "; released what could be");
        return kCutShort;
    case Ending::kLineFailed:
        progress_.Summary(taken);
        PrintError(device + ": the " + outcome.failed_call + " call failed " + Where(outcome, count) +
                   " (RTS and DTR did not move as asked); released what could be");
        return kCutShort;
    }
    // Every case above returns, so only an ending the switch does not name gets here, and it
    // counts as cut short rather than done.
    return kCutShort;
}

void PrintError(const std::string& text)
{
    const std::string line = "brisquel-shutter: " + text;
    // A 200-column terminal still wraps at 80 and a 60-column one at 60. Into a pipe or file the
    // error stays on one line, whole for whatever searches it.
    const std::string shown = IsTerminal(stderr) ? Wrapped(line, std::min(TerminalWidth(stderr), 80), "  ") : line;
    // The text goes in as an argument, not as the format, because a device name may contain a
    // percent sign.
    std::fprintf(stderr, "%s\n", shown.c_str());
}

namespace {

std::string Offset(Nanoseconds at)
{
    // Fractions of a millisecond are dropped. 3723004 ms becomes 1 hour, 62 % 60 = 2 minutes, 3723
    // % 60 = 3 seconds and 4 ms: "  1:02:03.004".
    const long long ms = at / kMillisecond;
    char text[48];
    std::snprintf(text, sizeof text, "%3lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

}  // namespace

void PrintPlan(const Options& options, std::FILE* out)
{
    const exposure::Plan& plan = options.plan;
    std::fprintf(out, "%ld %s of %s, %s in all from the open; nothing is opened\n", plan.count,
                 plan.count == 1 ? "shot" : "shots", FormatDuration(plan.hold).c_str(),
                 FormatDuration(exposure::SequenceLength(plan)).c_str());
    std::fprintf(out, "%s  open %s\n", Offset(0).c_str(), exposure::Printable(options.device).c_str());
    // The steps come from the schedule with their own offsets, so a mirror press or release gets a
    // line like any other.
    for (const exposure::Step& step : exposure::Schedule(plan)) {
        const char* what = step.action == Action::kPress ? (step.mirror ? "press (mirror up)" : "press")
                                                         : (step.mirror ? "release (mirror up)" : "release");
        std::fprintf(out, "%s  %s: %s\n", Offset(step.at).c_str(), exposure::ShotOf(step.shot, plan.count).c_str(),
                     what);
    }
    // The same length as in the heading, so the closing offset and the stated total agree.
    std::fprintf(out, "%s  close\n", Offset(exposure::SequenceLength(plan)).c_str());
}

}  // namespace shutter
