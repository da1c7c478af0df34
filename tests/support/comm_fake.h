// A recording fake of the comm API: the platform's own function names, scripted by the tests.
//
// Linked in place of the real functions (kernel32's on Windows, the termios stand-in on Linux),
// it records every call with its arguments in order, and can make any call fail and report any
// DCB or time-outs.
#pragma once

#include "platform/comm.h"

#include <string>
#include <vector>

namespace comm_fake {

enum class Api {
    CreateFileA,
    GetCommState,
    SetCommState,
    GetCommTimeouts,
    SetCommTimeouts,
    EscapeCommFunction,
    CloseHandle,
};
constexpr int kApiCount = 7;

// One call as the code under test made it. Records are copied on entry, so a Get call shows
// what the caller passed in, not what the fake wrote back.
struct Call {
    Api api;
    HANDLE handle;  // the handle passed in; for CreateFileA, the handle it returned
    // CreateFileA's arguments
    std::string name;
    DWORD access;
    DWORD share_mode;
    LPSECURITY_ATTRIBUTES security;
    DWORD disposition;
    DWORD flags;
    HANDLE template_file;
    DCB dcb;                // Get/SetCommState
    COMMTIMEOUTS timeouts;  // Get/SetCommTimeouts
    DWORD function;         // EscapeCommFunction
};

struct Script {
    bool fails[kApiCount];  // the call returns failure (CreateFileA: INVALID_HANDLE_VALUE)
    DCB reported_dcb;       // what a successful GetCommState writes
    COMMTIMEOUTS reported_timeouts;
    unsigned char failure_fill;  // what a failing Get call leaves in every byte of the record

    void Fail(Api api) { fails[static_cast<int>(api)] = true; }
    bool Fails(Api api) const { return fails[static_cast<int>(api)]; }
};

// The n-th device handle the fake hands out (n from 1): CreateFileA returns them in order.
HANDLE DeviceHandle(unsigned n);

// Forgets every call and restores the default script: every call succeeds, GetCommState reports
// a port at 1200 7E1 with both lines in enable mode, the time-outs are all zero, a failing Get
// call leaves 0xA5 bytes, and handles start again from DeviceHandle(1).
void Reset();
// Forgets the calls made so far, keeping the script and the count of handles handed out.
void ForgetCalls();
Script& script();
const std::vector<Call>& calls();

// "EscapeCommFunction(h1, SETRTS)": the call as one short line, for tables and failure messages.
std::string Describe(const Call& call);
std::vector<std::string> Describe(const std::vector<Call>& calls);

}  // namespace comm_fake
