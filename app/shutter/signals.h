// brisquel-shutter's cancel: the requests that end a sequence (Ctrl+C, SIGTERM, SIGHUP; on
// Windows Ctrl+C, Ctrl+Break and closing the console) are recorded, never acted on in place, so
// the main line always releases and closes. A second request changes nothing.
#pragma once

namespace shutter {

// From here on a cancel request is recorded and wakes SleepUntil.
void InstallCancel();

// 0 while no request came; else the exit status it asks for (128 + the signal: 130 for Ctrl+C).
int CancelStatus();

// What the request was, for the log and the summary: "SIGINT", "Ctrl+Break", ...
const char* CancelName();

// Called once the port is released and closed: on Windows, closing the console waits for it.
void CancelDone();

}  // namespace shutter
