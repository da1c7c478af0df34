// The driver process: its one device, and the signals that end it released. libindi's own main()
// runs the loop; it ends the process with exit() when indiserver goes (end of file on standard
// input), and so does a signal here, so both end through the device's release at exit.
#include "indi/shutter_device.h"

#include "exposure/requests.h"

#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <indidevapi.h>

namespace {

// The signals that ask a driver to end (indiserver's stop, a terminal's Ctrl+C, a hang-up), with
// the names the sequence reports them by.
struct EndSignal {
    int number;
    const char* name;
};
constexpr EndSignal kEndSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_signal = 0;

// Only what is safe in a handler: the request wakes the worker's sleep, the byte wakes the loop.
void OnEndSignal(int number)
{
    if (g_signal == 0) {
        g_signal = number;
        for (const EndSignal& s : kEndSignals)
            if (s.number == number)
                exposure::RequestCancel(128 + number, s.name);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);
}

// On the loop: exit() releases (see ReleaseAtExit) and closes.
void OnWake(int, void*) { std::exit(128 + g_signal); }

struct Signals {
    Signals()
    {
        // A write to a vanished indiserver fails instead of killing the process unreleased; the
        // end of file on standard input ends it.
        std::signal(SIGPIPE, SIG_IGN);
        if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        IEAddCallback(g_wake[0], OnWake, nullptr);
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        for (const EndSignal& s : kEndSignals)
            sigaction(s.number, &action, nullptr);
    }
};

}  // namespace

// The device libindi's dispatch finds, then the handlers (after it, so a signal finds it built).
static std::unique_ptr<indi_driver::ShutterDevice> g_device(new indi_driver::ShutterDevice());
static Signals g_signals;
