// What can reach a running sequence from outside it: a cancel, a stop after the current shot, a
// pause (the terminal's Ctrl+Z). Each is recorded, never acted on in place, so the sequence itself
// always does the releasing; each wakes SleepUntil. Safe from a signal handler and from any thread.
#pragma once

namespace exposure {

// The first cancel decides: `status` is what it asks the program to end with (128 + a signal),
// `name` how it is reported ("SIGINT", "abort"); `name` must outlive the sequence.
void RequestCancel(int status, const char* name);
void RequestStopAfterShot();
void RequestPause();

// 0 while no cancel came, else its status.
int CancelStatus();
const char* CancelName();
bool StopAfterShotRequested();
// Whether a pause was asked for since the last call; asking clears it.
bool TakePauseRequest();

// Forgets every request, before a new sequence in the same process.
void ResetRequests();

}  // namespace exposure
