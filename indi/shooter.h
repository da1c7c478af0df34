// The driver's exposures: a plan run on a worker thread by the exposure module, what happens
// handed back to INDI's main loop (which owns every property) through a pipe.
#pragma once

#include "exposure/plan.h"

#include <functional>
#include <thread>

namespace indi_driver {

// One thing the running plan did, as the main loop receives it.
struct ShotEvent {
    enum class Kind { kWaiting, kPressed, kReleased, kFinished };
    Kind kind = Kind::kWaiting;
    exposure::Step step{};                    // the step waited for or taken
    exposure::Nanoseconds left = 0;           // kWaiting: before that step
    exposure::Nanoseconds sequence_left = 0;  // kWaiting: before the plan's last step
    bool pressed = false;                     // kWaiting: while a press is held
    exposure::Nanoseconds held = 0;           // kReleased: from the press to the release
    exposure::Nanoseconds late = 0;           // kReleased: after its deadline, 0 within bounds
    // kFinished: how it ended
    int ending = 0;  // an exposure::Ending
    long taken = 0;
    long shot = 0;
    bool cut_short = false;
    char failed_call[8] = "";
};

class Shooter {
public:
    using Listener = std::function<void(const ShotEvent&)>;

    // `listener` is called on the main loop's thread, for every event in order.
    explicit Shooter(Listener listener);
    Shooter(const Shooter&) = delete;
    Shooter& operator=(const Shooter&) = delete;
    // Cancels what runs and waits for its release.
    ~Shooter();

    bool Running() const { return worker_.joinable(); }

    // Runs `plan` on the open port from now; false when one already runs.
    bool Start(const exposure::Plan& plan);

    // Ends what runs at once, released; its events, the last one kFinished, follow on the loop.
    void Abort();
    // Lets the shot in progress finish, then ends.
    void StopAfterShot();

    // Cancels what runs and returns once it has released, every event delivered.
    void Finish();

private:
    static void OnReadable(int fd, void* self);
    void Deliver(bool until_finished);
    void Post(const ShotEvent& event);
    void Join();

    class Events;

    Listener listener_;
    int pipe_[2] = {-1, -1};
    int callback_ = -1;
    std::thread worker_;
};

}  // namespace indi_driver
