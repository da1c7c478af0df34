// The Win32 comm records and constants for POSIX builds: DCB, COMMTIMEOUTS and their values, in
// Win32's layout. What the calls and the settings' translation both need, apart from the calls.
#pragma once

#include "platform/posix/win32_base_types.h"

#include <cstddef>

// Fixes the binary shape of the settings records callers pass to the comm calls, and gives the
// values their fields and the calls' arguments take. The records are plain data; what they mean
// for a port is decided where they are translated to termios. Compile-time checks on size, offsets
// and flag order stop the build if a compiler lays them out differently. SECURITY_ATTRIBUTES stays
// an incomplete type, since only a pointer to it is declared here.
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Same layout as Win32's: 28 bytes, the flags word is the third 32-bit word, bit 0 first.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    // Pads the flags to exactly 32 bits: the fields above take 15, so 17 remain. A new flag must
    // take its bits from here, or wReserved moves off byte 12.
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

namespace comm_layout {
struct Words {
    DWORD word[7];
};
// The bit cast needs both types to have the same size, seven 4-byte words for 28 bytes, and unlike
// a pointer cast it works in a constant expression.
constexpr DWORD FlagsWordOf(const DCB& dcb) { return __builtin_bit_cast(Words, dcb).word[2]; }
constexpr DCB DtrEnableRtsHandshake()
{
    DCB dcb{};
    dcb.fDtrControl = 1;
    dcb.fRtsControl = 2;
    return dcb;
}
}  // namespace comm_layout

static_assert(sizeof(DCB) == 28, "DCB must keep Win32's size");
static_assert(offsetof(DCB, BaudRate) == 4 && offsetof(DCB, wReserved) == 12 && offsetof(DCB, ByteSize) == 18 &&
                  offsetof(DCB, XonChar) == 21 && offsetof(DCB, wReserved1) == 26,
              "DCB fields must sit where Win32 puts them");
// DTR value 1 at bits 4-5 gives 0x10 and RTS value 2 at bits 12-13 gives 0x2000, together 0x2010.
// A compiler that fills bit-fields from the top gives another number.
static_assert(comm_layout::FlagsWordOf(comm_layout::DtrEnableRtsHandshake()) == 0x2010,
              "DCB flag bits must follow Win32's order, bit 0 first");
static_assert(sizeof(COMMTIMEOUTS) == 20, "COMMTIMEOUTS must keep Win32's size");

// CreateFileA
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;

// DCB values
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
// Stop bit values are codes, not counts: 1 means one and a half stop bits, and two stop bits is 2.
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD CBR_110 = 110;
constexpr DWORD CBR_300 = 300;
constexpr DWORD CBR_600 = 600;
constexpr DWORD CBR_1200 = 1200;
constexpr DWORD CBR_2400 = 2400;
constexpr DWORD CBR_4800 = 4800;
constexpr DWORD CBR_9600 = 9600;
// DcbToTermios has no table entry for this rate, nor for 56000, 128000 and 256000, so it refuses
// them.
constexpr DWORD CBR_14400 = 14400;
constexpr DWORD CBR_19200 = 19200;
constexpr DWORD CBR_38400 = 38400;
constexpr DWORD CBR_56000 = 56000;
constexpr DWORD CBR_57600 = 57600;
constexpr DWORD CBR_115200 = 115200;
constexpr DWORD CBR_128000 = 128000;
constexpr DWORD CBR_256000 = 256000;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// EscapeCommFunction
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
