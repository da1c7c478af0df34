// The Win32 comm API for POSIX builds: the seven calls, on the records of comm_types.h.
#pragma once

#include "platform/posix/comm_types.h"

// Device names: COMn and \\.\COMn (any case, n from 1, trailing spaces and dots dropped) are
// /dev/ttyS<n-1>, LPTn is /dev/lp<n-1>, anything else is a path opened as given
// (platform/posix/device_name.h). The process's own terminals are refused; with share mode 0, so
// is a device another process has open, locked or named in a live UUCP lock file, all before any
// open (platform/posix/holders.h). TIOCEXCL is given back however the process ends.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE hTemplateFile);
BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc);
BOOL CloseHandle(HANDLE hObject);

namespace comm_posix {
// Why the last CreateFileA returned INVALID_HANDLE_VALUE, for a program that explains a failure
// (brisquel-shutter); port/ and the dialog never ask, as Windows' callers of the call need not.
struct OpenFailure {
    enum Reason { kNone, kRequest, kSystem, kOwnTerminal, kHeldElsewhere } reason = kNone;
    int error = 0;  // errno, for kSystem
};
OpenFailure LastOpenFailure();
}  // namespace comm_posix
