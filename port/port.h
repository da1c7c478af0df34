// The one port slot and the four operations on it: open, close, press, release.
#pragma once

#include "platform/comm.h"

// The device this process holds, or INVALID_HANDLE_VALUE when it holds none.
extern HANDLE g_hPort;

// Opens `name` exactly as given, exclusively, in the fixed configuration (9600 8N1, no flow
// control), then drops DTR and RTS. A device that opens but refuses its settings or time-outs
// stays held, with both lines dropped all the same.
BOOL OpenPort(const char* name);

// Releases the held device; FALSE with no platform call when nothing is held.
BOOL ClosePort();

// Raises RTS, then DTR, on whatever the slot holds. TRUE when both calls succeeded; the second is
// made whatever the first reported. The dialog never looks; the other front ends never report a
// shot whose calls failed.
BOOL PressLines();

// Drops RTS, then DTR, on whatever the slot holds; TRUE when both calls succeeded.
BOOL ReleaseLines();

// Whether the held device still answers: its settings read back (an unplugged adapter's no
// longer do). FALSE with nothing held. The dialog never asks; brisquel-shutter checks it while
// a sequence runs.
BOOL PortAnswers();
