// The recording fake of the comm API, defining the platform's own comm functions.
#include "tests/support/comm_fake.h"

#include <cstdint>
#include <cstring>

namespace comm_fake {
namespace {

// Fake handles sit in a range no real handle uses, with the low bit set (real ones are multiples of 4).
constexpr std::uintptr_t kHandleBase = 0xFA4E0001u;
// Handles step by 4, so the span has room for 0x10000 / 4 = 16384 of them: DeviceHandle(16384) is
// the last one IsFakeHandle accepts.
constexpr std::uintptr_t kHandleSpan = 0x10000u;

struct State {
    Script script;
    std::vector<Call> calls;
    unsigned handles_issued = 0;
};

State& TheState()
{
    // Built on first use, so a call made while other statics are still being constructed finds it
    // ready. Until the first Reset the script is all zero: every call succeeds, but GetCommState
    // reports a zeroed DCB.
    static State state;
    return state;
}

bool IsFakeHandle(HANDLE handle)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // The subtraction is unsigned, so a value below the base wraps round to a huge number and one
    // comparison checks both ends of the range.
    return value - kHandleBase < kHandleSpan;
}

DCB FreshDcb()
{
    // Starting from zero leaves every flag not set below off, among them fOutX and fInX, so the
    // XON/XOFF limits and characters are filled in while that flow control is off.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 1200;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// Appends a call with all its argument fields zero or null; the caller then fills in those its
// function has. The reference points into the vector, so it must be used before the next Record,
// ForgetCalls or Reset.
Call& Record(Api api, HANDLE handle)
{
    Call call{};
    call.api = api;
    call.handle = handle;
    return TheState().calls.emplace_back(call);
}

// Failure is a standing setting, not a one-shot: once Script::Fail is called for a function, each
// later call of it fails until the flag is cleared or Reset runs.
bool Fails(Api api) { return TheState().script.Fails(api); }

// Shared ending of the two Get calls. Either way the whole of *out is overwritten, DCBlength
// included, so the caller's values must be recorded first. The template parameter hides the
// function Record in here.
template <typename Record>
BOOL Report(Api api, Record* out, const Record& reported)
{
    if (Fails(api)) {
        std::memset(out, TheState().script.failure_fill, sizeof *out);
        return FALSE;
    }
    *out = reported;
    return TRUE;
}

std::string HandleName(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return "INVALID";
    // Undoes DeviceHandle: 0xFA4E0005 is 4 above the base, and 4 / 4 + 1 gives "h2".
    if (IsFakeHandle(handle))
        return "h" + std::to_string((reinterpret_cast<std::uintptr_t>(handle) - kHandleBase) / 4 + 1);
    // A null handle ends up here too.
    return "foreign";
}

std::string FunctionName(DWORD function)
{
    switch (function) {
    case SETRTS:
        return "SETRTS";
    case CLRRTS:
        return "CLRRTS";
    case SETDTR:
        return "SETDTR";
    case CLRDTR:
        return "CLRDTR";
    default:
        return std::to_string(function);
    }
}

}  // namespace

HANDLE DeviceHandle(unsigned n) { return reinterpret_cast<HANDLE>(kHandleBase + 4 * (n - 1)); }

void Reset()
{
    State& state = TheState();
    // Must come before the two settings below, which it would otherwise wipe. It also clears the
    // calls and restarts the handle count.
    state = State{};
    state.script.reported_dcb = FreshDcb();
    state.script.failure_fill = 0xA5;
}

void ForgetCalls() { TheState().calls.clear(); }

Script& script() { return TheState().script; }

const std::vector<Call>& calls() { return TheState().calls; }

std::string Describe(const Call& call)
{
    const std::string handle = HandleName(call.handle);
    switch (call.api) {
    case Api::CreateFileA:
        return "CreateFileA(" + call.name + ") -> " + handle;
    case Api::GetCommState:
        return "GetCommState(" + handle + ")";
    case Api::SetCommState:
        return "SetCommState(" + handle + ")";
    case Api::GetCommTimeouts:
        return "GetCommTimeouts(" + handle + ")";
    case Api::SetCommTimeouts:
        return "SetCommTimeouts(" + handle + ")";
    case Api::EscapeCommFunction:
        return "EscapeCommFunction(" + handle + ", " + FunctionName(call.function) + ")";
    case Api::CloseHandle:
        return "CloseHandle(" + handle + ")";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::vector<std::string> Describe(const std::vector<Call>& calls)
{
    std::vector<std::string> lines;
    for (const Call& call : calls)
        lines.push_back(Describe(call));
    return lines;
}

}  // namespace comm_fake

// --- The comm functions themselves -------------------------------------------------------------

using comm_fake::Api;

#ifdef _WIN32
// <windows.h> declares these as imports from kernel32; these definitions take their place.
#pragma GCC diagnostic ignored "-Wattributes"
#define FAKE_LINKAGE extern "C"
// The calling convention has to match the callers' declarations; on 32-bit Windows it also shapes
// the symbol name, as in _CloseHandle@4.
#define FAKE_CALL WINAPI
#else
#define FAKE_LINKAGE
#define FAKE_CALL
#endif

FAKE_LINKAGE HANDLE FAKE_CALL CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    auto& state = comm_fake::TheState();
    HANDLE result = INVALID_HANDLE_VALUE;
    // A failed open uses up no number: if the first call fails and the second succeeds, the second
    // returns DeviceHandle(1).
    if (!comm_fake::Fails(Api::CreateFileA))
        result = comm_fake::DeviceHandle(++state.handles_issued);
    comm_fake::Call& call = comm_fake::Record(Api::CreateFileA, result);
    // A std::string cannot be built from a null pointer, so a null name is recorded as this text.
    call.name = lpFileName ? lpFileName : "(null)";
    call.access = dwDesiredAccess;
    call.share_mode = dwShareMode;
    // Only the pointer is kept, so what it points to may be gone by the time a test looks at the
    // call.
    call.security = lpSecurityAttributes;
    call.disposition = dwCreationDisposition;
    call.flags = dwFlagsAndAttributes;
    call.template_file = hTemplateFile;
    return result;
}

FAKE_LINKAGE BOOL FAKE_CALL GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    // The copy is taken before Report writes over *lpDCB, and it is made even when the call is
    // scripted to fail.
    comm_fake::Record(Api::GetCommState, hFile).dcb = *lpDCB;
    return comm_fake::Report(Api::GetCommState, lpDCB, comm_fake::script().reported_dcb);
}

FAKE_LINKAGE BOOL FAKE_CALL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    // The settings are recorded but not fed back: a later GetCommState still reports the script's
    // DCB.
    comm_fake::Record(Api::SetCommState, hFile).dcb = *lpDCB;
    return !comm_fake::Fails(Api::SetCommState);
}

FAKE_LINKAGE BOOL FAKE_CALL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    comm_fake::Record(Api::GetCommTimeouts, hFile).timeouts = *lpCommTimeouts;
    return comm_fake::Report(Api::GetCommTimeouts, lpCommTimeouts, comm_fake::script().reported_timeouts);
}

FAKE_LINKAGE BOOL FAKE_CALL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    comm_fake::Record(Api::SetCommTimeouts, hFile).timeouts = *lpCommTimeouts;
    return !comm_fake::Fails(Api::SetCommTimeouts);
}

FAKE_LINKAGE BOOL FAKE_CALL EscapeCommFunction(HANDLE hFile, DWORD dwFunc)
{
    comm_fake::Record(Api::EscapeCommFunction, hFile).function = dwFunc;
    return !comm_fake::Fails(Api::EscapeCommFunction);
}

FAKE_LINKAGE BOOL FAKE_CALL CloseHandle(HANDLE hObject)
{
#ifdef _WIN32
    // The run-time and the test framework linked into the same program close their own handles
    // (threads, events) through this symbol too: those go to kernel32 and are not recorded.
    if (!comm_fake::IsFakeHandle(hObject) && hObject != INVALID_HANDLE_VALUE && hObject != nullptr) {
        using CloseFunction = BOOL(WINAPI*)(HANDLE);
        // Looked up by name in kernel32 because a plain CloseHandle call here would come back to
        // this definition. The lookup runs once, at the first foreign handle.
        static const auto real_close = reinterpret_cast<CloseFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CloseHandle")));
        return real_close(hObject);
    }
#endif
    // No handle is marked as closed, so closing h1 twice gives two records with the same result.
    comm_fake::Record(Api::CloseHandle, hObject);
    return !comm_fake::Fails(Api::CloseHandle);
}

#ifdef _WIN32
// Callers compiled against <windows.h> call through kernel32's import slots, __imp__Name@bytes;
// defining the slots here too keeps the linker from taking kernel32's import for any of them.
#define FAKE_IMPORT_SLOT(function, stack_bytes)                                                               \
    extern "C" decltype(&function) fake_import_slot_##function __asm__("__imp__" #function "@" #stack_bytes); \
    decltype(&function) fake_import_slot_##function = &function

// The number is the bytes of arguments on the 32-bit stack, 4 for each: seven arguments make 28
// here, and CloseHandle's single one makes 4. It is part of the symbol name, so it must agree with
// the function's signature.
FAKE_IMPORT_SLOT(CreateFileA, 28);
FAKE_IMPORT_SLOT(GetCommState, 8);
FAKE_IMPORT_SLOT(SetCommState, 8);
FAKE_IMPORT_SLOT(GetCommTimeouts, 8);
FAKE_IMPORT_SLOT(SetCommTimeouts, 8);
FAKE_IMPORT_SLOT(EscapeCommFunction, 8);
FAKE_IMPORT_SLOT(CloseHandle, 4);
#endif
