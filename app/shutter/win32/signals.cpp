// brisquel-shutter's cancel on Windows: the console's control handler turns Ctrl+C, Ctrl+Break and
// the console closing into a cancel request. Closing the console ends the process once the handler
// returns, so the handler waits there for the release and close.
#include "app/shutter/signals.h"

#include "exposure/requests.h"

#include <windows.h>

namespace shutter {
namespace {

HANDLE DoneEvent()
{
    static const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return done;
}

// The numbers a POSIX shell would show for the nearest signal: SIGINT for Ctrl+C and Ctrl+Break,
// SIGHUP for the console going away.
struct Control {
    DWORD event;
    int status;
    const char* name;
};
constexpr Control kControls[] = {
    {CTRL_C_EVENT, 130, "Ctrl+C"},
    {CTRL_BREAK_EVENT, 130, "Ctrl+Break"},
    {CTRL_CLOSE_EVENT, 129, "console closed"},
    {CTRL_LOGOFF_EVENT, 129, "log-off"},
    {CTRL_SHUTDOWN_EVENT, 129, "shutdown"},
};

BOOL WINAPI OnControl(DWORD event)
{
    const Control* control = nullptr;
    for (const Control& known : kControls)
        if (known.event == event)
            control = &known;
    if (!control)
        return FALSE;
    exposure::RequestCancel(control->status, control->name);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;  // handled: the main thread releases, closes and exits
    // The system ends the process when this returns (at the latest after about five seconds).
    WaitForSingleObject(DoneEvent(), 4000);
    ExitProcess(static_cast<UINT>(exposure::CancelStatus()));
}

}  // namespace

void InstallCancel()
{
    exposure::ResetRequests();  // makes the sleep's wake before a handler could need it
    DoneEvent();
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void StopHere() {}

void CancelDone() { SetEvent(DoneEvent()); }

}  // namespace shutter
