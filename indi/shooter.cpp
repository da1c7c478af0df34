// The worker thread and its pipe: the sequence's callbacks become fixed-size records written to a
// pipe, which INDI's event loop watches; properties are touched on the loop's thread only, since
// libindi's property calls are not made to be called from two threads.
#include "indi/shooter.h"

#include "exposure/clock.h"
#include "exposure/requests.h"
#include "exposure/sequence.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <indidevapi.h>

namespace indi_driver {
namespace {

// How often a waiting sequence reports: the countdown a client shows moves in these steps.
constexpr exposure::Nanoseconds kTick = 250 * exposure::kMillisecond;

// A record is written whole or not at all (a pipe keeps writes up to PIPE_BUF in one piece).
static_assert(sizeof(ShotEvent) < 512, "a pipe record must stay below PIPE_BUF");

// Moves a whole record through `call` (read or write), through interruptions; false when the
// descriptor ends or fails first.
template <typename Byte, typename Call>
bool Whole(int fd, Byte* bytes, Call call)
{
    std::size_t done = 0;
    while (done < sizeof(ShotEvent)) {
        const ssize_t n = call(fd, bytes + done, sizeof(ShotEvent) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the whole record; the loop reads every record, so the pipe never stays full.
void WriteAll(int fd, const ShotEvent& event)
{
    Whole(fd, reinterpret_cast<const char*>(&event),
          [](int to, const char* from, std::size_t size) { return write(to, from, size); });
}

bool ReadAll(int fd, ShotEvent& event)
{
    return Whole(fd, reinterpret_cast<char*>(&event),
                 [](int from, char* to, std::size_t size) { return read(from, to, size); });
}

}  // namespace

// The sequence's callbacks, on the worker thread: each becomes one record.
class Shooter::Events : public exposure::SequenceEvents {
public:
    Events(Shooter& shooter, exposure::Nanoseconds end) : shooter_(shooter), end_(end) {}

    void Waiting(const exposure::Step& next, exposure::Nanoseconds left, bool pressed) override
    {
        ShotEvent event;
        event.kind = ShotEvent::Kind::kWaiting;
        event.step = next;
        event.left = left;
        event.sequence_left = end_ - exposure::Now();
        event.pressed = pressed;
        shooter_.Post(event);
    }

    void Pressed(const exposure::Step& step, exposure::Nanoseconds) override
    {
        ShotEvent event;
        event.kind = ShotEvent::Kind::kPressed;
        event.step = step;
        shooter_.Post(event);
    }

    void Released(const exposure::Step& step, exposure::Nanoseconds, exposure::Nanoseconds held,
                  exposure::Nanoseconds late) override
    {
        ShotEvent event;
        event.kind = ShotEvent::Kind::kReleased;
        event.step = step;
        event.held = held;
        event.late = late;
        shooter_.Post(event);
    }

private:
    Shooter& shooter_;
    exposure::Nanoseconds end_;
};

Shooter::Shooter(Listener listener) : listener_(std::move(listener))
{
    if (pipe2(pipe_, O_CLOEXEC) == 0)
        callback_ = IEAddCallback(pipe_[0], &Shooter::OnReadable, this);
}

Shooter::~Shooter()
{
    // At the process's end the loop may be gone: wait for the release, deliver nothing.
    exposure::RequestCancel(0, "the driver's end");
    if (worker_.joinable())
        worker_.join();
    if (callback_ >= 0)
        IERmCallback(callback_);
    for (int fd : pipe_)
        if (fd >= 0)
            close(fd);
}

bool Shooter::Start(const exposure::Plan& plan)
{
    if (Running() || pipe_[1] < 0)
        return false;
    exposure::ResetRequests();
    worker_ = std::thread([this, plan] {
        // The plan starts when its thread does: a thread slow to start delays the whole plan,
        // never only its first press.
        const exposure::Nanoseconds start = exposure::Now();
        Events events(*this, start + exposure::SequenceLength(plan));
        const exposure::Outcome outcome = exposure::RunSequence(plan, start, events, kTick);
        ShotEvent event;
        event.kind = ShotEvent::Kind::kFinished;
        event.ending = static_cast<int>(outcome.ending);
        event.taken = outcome.taken;
        event.shot = outcome.shot;
        event.cut_short = outcome.cut_short;
        std::strncpy(event.failed_call, outcome.failed_call, sizeof event.failed_call - 1);
        Post(event);
    });
    return true;
}

void Shooter::Abort() { exposure::RequestCancel(1, "abort"); }

void Shooter::StopAfterShot() { exposure::RequestStopAfterShot(); }

void Shooter::Finish()
{
    if (!Running())
        return;
    Abort();
    Deliver(true);
}

void Shooter::Post(const ShotEvent& event) { WriteAll(pipe_[1], event); }

void Shooter::OnReadable(int, void* self) { static_cast<Shooter*>(self)->Deliver(false); }

// One record when the loop found the pipe readable; every record up to the last when finishing.
void Shooter::Deliver(bool until_finished)
{
    ShotEvent event;
    do {
        if (!ReadAll(pipe_[0], event))
            return;
        if (event.kind == ShotEvent::Kind::kFinished)
            Join();
        listener_(event);
    } while (until_finished && event.kind != ShotEvent::Kind::kFinished);
}

void Shooter::Join()
{
    if (worker_.joinable())
        worker_.join();
}

}  // namespace indi_driver
