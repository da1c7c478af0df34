// brisquel-shutter's signals on Linux, each turned into a request that wakes the sequence.
#include "app/shutter/signals.h"

#include "exposure/requests.h"

#include <csignal>

namespace shutter {
namespace {

struct Handled {
    int number;
    const char* name;
};
constexpr Handled kCancels[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

extern "C" void OnSignal(int signal_number)
{
    switch (signal_number) {
    case SIGUSR1:
        exposure::RequestStopAfterShot();
        return;
    case SIGTSTP:
        exposure::RequestPause();
        return;
    default:
        break;
    }
    // The first request decides the status; a second Ctrl+C while releasing changes nothing.
    for (const Handled& cancel : kCancels)
        if (cancel.number == signal_number)
            exposure::RequestCancel(128 + signal_number, cancel.name);
}

void Handle(int signal_number)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const Handled& cancel : kCancels)
        sigaddset(&action.sa_mask, cancel.number);  // one handler at a time
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallCancel()
{
    exposure::ResetRequests();  // makes the sleep's wake before a handler could need it
    for (const Handled& cancel : kCancels)
        Handle(cancel.number);
    Handle(SIGUSR1);
    Handle(SIGTSTP);
    // A reader that went away (a pipe into head, a dropped session) must not end the process with
    // the lines raised: writes then fail, and the sequence goes on to its release.
    signal(SIGPIPE, SIG_IGN);
}

void StopHere()
{
    // SIGSTOP, not SIGTSTP's own default: the kernel drops a SIGTSTP for a process group no shell
    // controls (started from a script, from init, under nohup), and the stop asked for would not
    // happen. A shell shows the job stopped all the same, and fg or SIGCONT goes on.
    raise(SIGSTOP);
}

void CancelDone() {}

}  // namespace shutter
