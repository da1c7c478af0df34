// brisquel-shutter's sequence: every step waits for its absolute deadline on the monotonic clock,
// so a late wake-up delays that one step and never the ones after it. A release is never earlier
// than its press plus the hold, even when the press itself came late.
#include "app/shutter/sequence.h"

#include "app/shutter/clock.h"
#include "app/shutter/signals.h"
#include "port/port.h"

#include <algorithm>

namespace shutter {
namespace {

// How often the terminal line and the device's presence are looked at while waiting.
constexpr Nanoseconds kTerminalTick = 100 * kMillisecond;
constexpr Nanoseconds kQuietTick = 500 * kMillisecond;

std::string ShotOf(long shot, long count) { return "shot " + std::to_string(shot) + " of " + std::to_string(count); }

std::string Tenths(Nanoseconds duration)
{
    duration = std::max<Nanoseconds>(duration, 0);
    const long long tenths = (duration + 99 * kMillisecond) / (100 * kMillisecond);  // never shows 0.0 early
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string StepName(const Step& step)
{
    return std::string(step.action == Action::kPress ? "pressed" : "released") + " shot " + std::to_string(step.shot) +
           (step.mirror ? " mirror" : "");
}

class Runner {
public:
    Runner(const Options& options, Nanoseconds start, Progress& progress, EventLog& log)
        : options_(options), start_(start), progress_(progress), log_(log),
          tick_(progress.Ticking() ? kTerminalTick : kQuietTick)
    {
    }

    int Run()
    {
        const std::vector<Step> steps = Schedule(options_);
        int status = kDone;
        for (std::size_t i = 0; i < steps.size() && status == kDone; ++i) {
            const Step& step = steps[i];
            Nanoseconds deadline = start_ + step.at;
            if (step.action == Action::kRelease)
                deadline = std::max(deadline, pressed_at_ + (step.mirror ? kMirrorPress : options_.hold));
            status = WaitFor(step, deadline, i == 0);
            if (status == kDone)
                status = Take(step);
        }
        return Finish(status);
    }

private:
    // Waits until the deadline, showing what comes; a cancel or a lost device ends the wait.
    int WaitFor(const Step& step, Nanoseconds deadline, bool first)
    {
        for (;;) {
            if (CancelStatus())
                return CancelStatus();
            const Nanoseconds now = Now();
            if (now >= deadline)
                return kDone;  // Take looks at the device after the step: nothing delays it here
            if (!PortAnswers())
                return kCutShort;
            ShowWait(step, deadline - now, first);
            if (!SleepUntil(std::min(deadline, now + tick_)))
                return CancelStatus();
        }
    }

    void ShowWait(const Step& next, Nanoseconds left, bool first)
    {
        const std::string shot = ShotOf(next.shot, options_.count);
        if (pressed_)
            progress_.Status(shot + (next.mirror ? ": mirror up, " : ": exposing, ") + Tenths(left) + " left");
        else if (next.action == Action::kPress && !next.mirror && options_.mirror_lockup > 0)
            progress_.Status(shot + ": mirror up, " + Tenths(left) + " to the exposure");
        else if (first)
            progress_.Status("delay, " + Tenths(left) + " to " + shot);
        else
            progress_.Status("waiting, " + Tenths(left) + " to " + shot);
    }

    int Take(const Step& step)
    {
        Nanoseconds at = 0;
        if (step.action == Action::kPress) {
            PressLines();
            at = pressed_at_ = Now();
            pressed_ = true;
            current_shot_ = step.shot;
        } else {
            at = Now();  // the hold ends as the release begins
            ReleaseLines();
            pressed_ = false;
            if (!step.mirror)
                ++taken_;
        }
        log_.Write(StepName(step), at);
        const std::string shot = ShotOf(step.shot, options_.count);
        if (step.action == Action::kPress)
            progress_.Event(shot + (step.mirror ? ": mirror up" : ": pressed"));
        else if (!step.mirror)
            progress_.Event(shot + ": released after " + FormatDuration(at - pressed_at_));
        return PortAnswers() ? kDone : kCutShort;
    }

    int Finish(int status)
    {
        const bool was_pressed = pressed_;
        if (status != kDone) {
            const long shot = std::max(current_shot_, 1L);
            log_.Write(status == kCutShort ? "lost the device during shot " + std::to_string(shot)
                                           : std::string("cancelled ") + CancelName());
            // Release whatever can be released: also after a press the device did not take.
            const Nanoseconds at = Now();
            ReleaseLines();
            pressed_ = false;
            if (was_pressed)
                log_.Write("released shot " + std::to_string(shot), at);
        }
        const std::string taken = std::to_string(taken_) + " of " + std::to_string(options_.count) +
                                  (options_.count == 1 ? " shot" : " shots") + " taken in " +
                                  FormatDuration(Now() - start_);
        if (status == kDone) {
            progress_.Summary(taken);
        } else if (status == kCutShort) {
            progress_.Summary(taken);
            std::fprintf(stderr,
                         "brisquel-shutter: %s: the device stopped answering during %s; released what could be\n",
                         options_.device.c_str(), ShotOf(std::max(current_shot_, 1L), options_.count).c_str());
        } else {
            progress_.Summary(
                taken + "; cancelled by " + CancelName() +
                (was_pressed ? ", " + ShotOf(current_shot_, options_.count) + " cut short and released" : ""));
        }
        return status;
    }

    const Options& options_;
    Nanoseconds start_;
    Progress& progress_;
    EventLog& log_;
    Nanoseconds tick_;
    bool pressed_ = false;
    Nanoseconds pressed_at_ = 0;
    long current_shot_ = 0;
    long taken_ = 0;
};

std::string Offset(Nanoseconds at)
{
    const long long ms = at / kMillisecond;
    char text[48];
    std::snprintf(text, sizeof text, "%3lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

}  // namespace

int RunSequence(const Options& options, Nanoseconds start, Progress& progress, EventLog& log)
{
    return Runner(options, start, progress, log).Run();
}

void PrintPlan(const Options& options, std::FILE* out)
{
    std::fprintf(out, "%ld %s of %s, %s in all from the open; nothing is opened\n", options.count,
                 options.count == 1 ? "shot" : "shots", FormatDuration(options.hold).c_str(),
                 FormatDuration(SequenceLength(options)).c_str());
    std::fprintf(out, "%s  open %s\n", Offset(0).c_str(), options.device.c_str());
    for (const Step& step : Schedule(options)) {
        const char* what = step.action == Action::kPress ? (step.mirror ? "press (mirror up)" : "press")
                                                         : (step.mirror ? "release (mirror up)" : "release");
        std::fprintf(out, "%s  %s: %s\n", Offset(step.at).c_str(), ShotOf(step.shot, options.count).c_str(), what);
    }
    std::fprintf(out, "%s  close\n", Offset(SequenceLength(options)).c_str());
}

}  // namespace shutter
