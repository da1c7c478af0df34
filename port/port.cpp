// The port slot and its operations, written once against the Win32 comm API.
#include "port/port.h"

HANDLE g_hPort = INVALID_HANDLE_VALUE;

namespace {

// Two line commands, the second straight after the first.
struct LineSequence {
    DWORD first;
    DWORD second;
};

constexpr LineSequence kAfterOpen{CLRDTR, CLRRTS};
constexpr LineSequence kPress{SETRTS, SETDTR};
constexpr LineSequence kRelease{CLRRTS, CLRDTR};

BOOL Send(const LineSequence& sequence)
{
    const BOOL first = EscapeCommFunction(g_hPort, sequence.first);
    const BOOL second = EscapeCommFunction(g_hPort, sequence.second);
    return first && second;
}

// Enable mode raised both lines, and on Linux the open itself did: a freshly opened port starts
// released, and so does one that refused its settings, or the camera would stay pressed while the
// device stays held.
BOOL DropLinesThenReturn(BOOL result)
{
    Send(kAfterOpen);
    return result;
}

// What a freshly opened port reports, used when the device will not report its own settings:
// every field OpenPort does not set needs a sane value (Windows refuses equal XON and XOFF).
DCB FreshPortState()
{
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// 9600 8N1, binary, no hardware or software flow control, both lines in enable mode.
// The rest of the flags word and of the record keeps what the device reported.
void ApplyFixedSettings(DCB& dcb)
{
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
}

// Reads return at once with what has arrived; writes allow 10 ms a byte plus one second.
void ApplyFixedTimeouts(COMMTIMEOUTS& timeouts)
{
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 1000;
}

}  // namespace

BOOL OpenPort(const char* name)
{
    // A second open would otherwise lose the held device, locked, until the process ends.
    if (g_hPort != INVALID_HANDLE_VALUE)
        ClosePort();

    g_hPort = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (g_hPort == INVALID_HANDLE_VALUE)
        return FALSE;

    DCB dcb = FreshPortState();
    if (!GetCommState(g_hPort, &dcb))
        dcb = FreshPortState();
    ApplyFixedSettings(dcb);
    if (!SetCommState(g_hPort, &dcb))
        return DropLinesThenReturn(FALSE);

    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(g_hPort, &timeouts);
    ApplyFixedTimeouts(timeouts);
    if (!SetCommTimeouts(g_hPort, &timeouts))
        return DropLinesThenReturn(FALSE);

    return DropLinesThenReturn(TRUE);
}

BOOL ClosePort()
{
    if (g_hPort == INVALID_HANDLE_VALUE)
        return FALSE;
    if (!CloseHandle(g_hPort))
        return FALSE;
    g_hPort = INVALID_HANDLE_VALUE;
    return TRUE;
}

BOOL PressLines() { return Send(kPress); }

BOOL ReleaseLines() { return Send(kRelease); }

BOOL PortAnswers()
{
    if (g_hPort == INVALID_HANDLE_VALUE)
        return FALSE;
    DCB dcb = FreshPortState();
    return GetCommState(g_hPort, &dcb);
}
