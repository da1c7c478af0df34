// brisquel-shutter's signals: the requests that reach a sequence from outside (Ctrl+C, SIGTERM,
// SIGHUP cancel; SIGUSR1 stops after the current shot; Ctrl+Z pauses; on Windows Ctrl+C,
// Ctrl+Break and closing the console cancel), handed to exposure/requests.h, never acted on in
// place, so the main line always releases and closes.
#pragma once

namespace shutter {

// From here on the requests are recorded and wake the sequence's sleep.
void InstallCancel();

// The pause itself, once the sequence has released: the process stops as Ctrl+Z would have
// stopped it, and this returns when it is continued.
void StopHere();

// Called once the port is released and closed: on Windows, closing the console waits for it.
void CancelDone();

}  // namespace shutter
