// A sequence run on the open port: every step waits for its absolute deadline, every line call's
// result is looked at, and whatever ends the sequence, it ends released (the port stays open).
#pragma once

#include "exposure/plan.h"

namespace exposure {

// A hold that ended more than this after its deadline did not go as asked: the process was
// stopped, the machine suspended or starved. Wake-ups are a few milliseconds late at worst.
constexpr Nanoseconds kOverrunBound = 50 * kMillisecond;

// What a front end is told while the sequence runs. Each is called on the sequence's thread.
class SequenceEvents {
public:
    virtual ~SequenceEvents() = default;
    // A tick while waiting for `next`, `left` before it; `pressed` while a press is held.
    virtual void Waiting(const Step& next, Nanoseconds left, bool pressed);
    // Both lines are up (`at`, when the press call returned).
    virtual void Pressed(const Step& step, Nanoseconds at);
    // The release began at `at` after a hold of `held`, `late` after its deadline (0 when within
    // kOverrunBound).
    virtual void Released(const Step& step, Nanoseconds at, Nanoseconds held, Nanoseconds late);
    // A pause was asked for (RequestPause): the lines are released. `cut`: `shot` was in progress
    // and is cut short; else `shot` is the next to come. The front end stops here and returns when
    // the sequence may go on.
    virtual void Pause(long shot, bool cut);
    // After a pause: the rest of the plan moves by `stopped`.
    virtual void Resumed(Nanoseconds stopped);
};

enum class Ending {
    kCompleted,       // every step ran
    kStoppedAsAsked,  // RequestStopAfterShot, honoured once no shot was in progress
    kCancelled,       // RequestCancel
    kLineFailed,      // a press or release call failed: the device has no modem lines or refuses
    kDeviceLost,      // the device stopped answering (an adapter pulled)
};

struct Outcome {
    Ending ending = Ending::kCompleted;
    long taken = 0;                // shots whose press and release both went through (held longer than asked too)
    long overran = 0;              // of those, held longer than asked: the release came late
    long cut = 0;                  // shots cut short by a pause, released early
    long shot = 0;                 // the shot in progress when it ended, or the last one released
    bool in_shot = false;          // it ended with `shot` in progress (pressed, or between its mirror and exposure)
    bool cut_short = false;        // a press was held when it ended, and was released then
    const char* failed_call = "";  // "press" or "release", for kLineFailed
    Nanoseconds length = 0;        // from `start` to the end
};

// Runs the plan on the port OpenPort opened, from `start` (a Now() value), ticking `events` every
// `tick` while it waits. Takes every request that came before it.
Outcome RunSequence(const Plan& plan, Nanoseconds start, SequenceEvents& events, Nanoseconds tick);

}  // namespace exposure
