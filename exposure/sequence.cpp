// A sequence: each step waits for an absolute deadline, so a late wake-up delays that one step and
// never the ones after it, and a sequence ends when its plan says. A release never comes sooner
// after its press than the hold. A step later than kOverrunBound (the process was stopped, the
// machine suspended) moves the rest of the plan with it, so the gap after a late release is
// never cut short.
#include "exposure/sequence.h"

#include "exposure/clock.h"
#include "exposure/requests.h"
#include "port/port.h"

#include <algorithm>

namespace exposure {

void SequenceEvents::Waiting(const Step&, Nanoseconds, bool) {}
void SequenceEvents::Pressed(const Step&, Nanoseconds) {}
void SequenceEvents::Released(const Step&, Nanoseconds, Nanoseconds, Nanoseconds) {}
void SequenceEvents::Pause(long, bool) {}
void SequenceEvents::Resumed(Nanoseconds) {}

namespace {

class Runner {
public:
    Runner(const Plan& plan, Nanoseconds start, SequenceEvents& events, Nanoseconds tick)
        : steps_(Schedule(plan)), start_(start), events_(events), tick_(tick)
    {
    }

    Outcome Run()
    {
        std::size_t i = 0;
        while (i < steps_.size() && !ended_) {
            const Step& step = steps_[i];
            const Nanoseconds planned = start_ + shift_ + step.at;
            Nanoseconds deadline = planned;
            if (step.action == Action::kRelease)
                deadline = std::max(deadline, pressed_at_ + (step.at - steps_[i - 1].at));
            switch (WaitFor(step, deadline)) {
            case Wait::kReached:
                Take(step, deadline);
                // The rest keeps its spacing from when this step was done: from the plan's time for
                // it, not from a release's deadline, which a late press has moved on already, and
                // from the end of a release, which on a slow adapter takes a while.
                if (last_at_ - deadline > kOverrunBound)
                    shift_ += done_at_ - planned;
                ++i;
                break;
            case Wait::kPause:
                i = Pause(i);
                break;
            case Wait::kEnded:
                break;
            }
        }
        return Finish();
    }

private:
    enum class Wait { kReached, kPause, kEnded };

    // Waits until the deadline, ticking; a request or a lost device ends the wait.
    Wait WaitFor(const Step& step, Nanoseconds deadline)
    {
        for (;;) {
            if (CancelStatus())
                return End(Ending::kCancelled);
            if (TakePauseRequest())
                return Wait::kPause;
            if (StopAfterShotRequested() && !outcome_.in_shot)
                return End(Ending::kStoppedAsAsked);
            const Nanoseconds now = Now();
            if (now >= deadline)
                return Wait::kReached;  // the device is looked at after the step: nothing delays it
            if (!PortAnswers())
                return End(Ending::kDeviceLost);
            events_.Waiting(step, deadline - now, pressed_);
            SleepUntil(std::min(deadline, now + tick_));
        }
    }

    Wait End(Ending ending)
    {
        outcome_.ending = ending;
        ended_ = true;
        return Wait::kEnded;
    }

    void Take(const Step& step, Nanoseconds deadline)
    {
        outcome_.shot = step.shot;
        if (step.action == Action::kPress) {
            outcome_.in_shot = true;
            pressed_ = true;  // also when the call fails: the release at the end is owed then
            if (!PressLines()) {
                Fail("press");
                return;
            }
            last_at_ = pressed_at_ = done_at_ = Now();
            events_.Pressed(step, last_at_);
        } else {
            const Nanoseconds at = Now();  // the hold ends as the release begins
            if (!ReleaseLines()) {
                Fail("release");
                return;
            }
            done_at_ = Now();
            pressed_ = false;
            last_at_ = at;
            const Nanoseconds held = at - pressed_at_;
            const Nanoseconds late = at - deadline;  // the deadline already holds the hold asked for
            const bool overran = late > kOverrunBound;
            if (!step.mirror) {
                outcome_.in_shot = false;
                ++outcome_.taken;
                outcome_.overran += overran ? 1 : 0;
            }
            events_.Released(step, at, held, overran ? late : 0);
            if (!step.mirror && StopAfterShotRequested()) {
                End(Ending::kStoppedAsAsked);
                return;
            }
        }
        if (!PortAnswers())
            End(Ending::kDeviceLost);
    }

    void Fail(const char* call)
    {
        outcome_.failed_call = call;
        End(PortAnswers() ? Ending::kLineFailed : Ending::kDeviceLost);
    }

    // Releases, lets the front end stop, and moves the rest of the plan by the time stopped. A shot
    // in progress is cut short: the plan goes on from the next shot's first step.
    std::size_t Pause(std::size_t i)
    {
        const bool cut = outcome_.in_shot;
        const long shot = steps_[i].shot;
        if (cut) {
            ReleaseLines();  // whatever it reports: the lines must not stay up while stopped
            pressed_ = false;
            outcome_.in_shot = false;
            ++outcome_.cut;
            while (i < steps_.size() && steps_[i].shot == shot)
                ++i;
        }
        const Nanoseconds stopped_at = Now();
        events_.Pause(shot, cut);
        const Nanoseconds stopped = Now() - stopped_at;
        shift_ += stopped;
        events_.Resumed(stopped);
        return i;
    }

    Outcome Finish()
    {
        if (pressed_) {
            // Release whatever can be released: also after a press the device did not take.
            ReleaseLines();
            outcome_.cut_short = true;
            pressed_ = false;
        }
        outcome_.length = Now() - start_;
        return outcome_;
    }

    const std::vector<Step> steps_;
    Nanoseconds start_;
    SequenceEvents& events_;
    Nanoseconds tick_;
    Nanoseconds shift_ = 0;    // what pauses and late steps moved the rest of the plan by
    Nanoseconds last_at_ = 0;  // when the last step happened
    Nanoseconds done_at_ = 0;  // when its call returned
    Nanoseconds pressed_at_ = 0;
    bool pressed_ = false;
    bool ended_ = false;
    Outcome outcome_;
};

}  // namespace

Outcome RunSequence(const Plan& plan, Nanoseconds start, SequenceEvents& events, Nanoseconds tick)
{
    return Runner(plan, start, events, tick).Run();
}

}  // namespace exposure
