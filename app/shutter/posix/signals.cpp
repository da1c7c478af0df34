// The cancel on Linux: SIGINT, SIGTERM and SIGHUP recorded; a sleeping SleepUntil is woken.
#include "app/shutter/signals.h"

#include "app/shutter/posix/wake.h"

namespace shutter {
namespace wake {
volatile sig_atomic_t g_requested = 0;
volatile sig_atomic_t g_armed = 0;
sigjmp_buf g_jump;
}  // namespace wake

namespace {

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnCancel(int signal_number)
{
    // The first request decides the status; a second Ctrl+C while releasing changes nothing.
    if (!wake::g_requested)
        wake::g_requested = signal_number;
    if (wake::g_armed) {
        wake::g_armed = 0;
        siglongjmp(wake::g_jump, 1);
    }
}

}  // namespace

void InstallCancel()
{
    struct sigaction cancel {};
    cancel.sa_handler = OnCancel;
    sigemptyset(&cancel.sa_mask);
    for (int signal_number : kCancelSignals)
        sigaddset(&cancel.sa_mask, signal_number);  // one handler at a time
    for (int signal_number : kCancelSignals)
        sigaction(signal_number, &cancel, nullptr);
    // A reader that went away (a pipe into head, a dropped session) must not end the process with
    // the lines raised: writes then fail, and the sequence goes on to its release.
    signal(SIGPIPE, SIG_IGN);
}

int CancelStatus() { return wake::g_requested ? 128 + wake::g_requested : 0; }

const char* CancelName()
{
    switch (wake::g_requested) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "";
    }
}

void CancelDone() {}

}  // namespace shutter
