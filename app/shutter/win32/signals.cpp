// The cancel on Windows: the console's control handler records Ctrl+C, Ctrl+Break and the
// console closing, and wakes the sleep. Closing the console ends the process once the handler
// returns, so the handler waits there for the release and close.
#include "app/shutter/signals.h"

#include "app/shutter/win32/cancel_event.h"

namespace shutter {
namespace {

volatile LONG g_requested = -1;  // the first control event, -1 for none

HANDLE DoneEvent()
{
    static const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return done;
}

BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    InterlockedCompareExchange(&g_requested, static_cast<LONG>(event), -1);
    SetEvent(CancelEvent());
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;  // handled: the main thread releases, closes and exits
    // The system ends the process when this returns (at the latest after about five seconds).
    WaitForSingleObject(DoneEvent(), 4000);
    ExitProcess(static_cast<UINT>(CancelStatus()));
}

}  // namespace

HANDLE CancelEvent()
{
    static const HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return cancel;
}

void InstallCancel()
{
    CancelEvent();
    DoneEvent();
    SetConsoleCtrlHandler(OnControl, TRUE);
}

// The numbers a POSIX shell would show for the nearest signal: SIGINT for Ctrl+C and Ctrl+Break,
// SIGHUP for the console going away.
int CancelStatus()
{
    switch (g_requested) {
    case -1:
        return 0;
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return 130;
    default:
        return 129;
    }
}

const char* CancelName()
{
    switch (g_requested) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
        return "console closed";
    case CTRL_LOGOFF_EVENT:
        return "log-off";
    case CTRL_SHUTDOWN_EVENT:
        return "shutdown";
    default:
        return "";
    }
}

void CancelDone() { SetEvent(DoneEvent()); }

}  // namespace shutter
