// The port operations against the recording fake of the comm API: arguments, records, call order.
#include "port/port.h"

#include "tests/support/comm_fake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using comm_fake::Api;
using comm_fake::DeviceHandle;
using Lines = std::vector<std::string>;

namespace {

// Runs the port operations against a fake comm API that records its calls, then compares
// arguments, results and call order with what is expected. The port code keeps its device in the
// global slot g_hPort, so a test begins by emptying that slot and resetting the fake. It then runs
// an operation and reads back either the whole call list as text or the single call of one kind.
// Tests that loop over cases call SetUp() again for each case, because the fixture runs it only
// once per test.
class PortSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slot is emptied directly because it outlives a test: an OpenPort on a slot still
        // held would start with a CloseHandle and spoil the expected call lists.
        g_hPort = INVALID_HANDLE_VALUE;
        comm_fake::Reset();
    }

    static Lines Calls() { return comm_fake::Describe(comm_fake::calls()); }

    static const comm_fake::Call& Only(Api api)
    {
        // The result refers to the recorded call itself, not a copy, so it has to be read before
        // the record is cleared.
        const comm_fake::Call* found = nullptr;
        for (const comm_fake::Call& call : comm_fake::calls()) {
            if (call.api == api) {
                // If there are several matches, this check fails and the last one is returned. It
                // cannot be an ASSERT, which needs a function returning void.
                EXPECT_EQ(found, nullptr) << "more than one call of that kind";
                found = &call;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no call of that kind";
            // Static, so the returned reference stays valid; the caller's own checks then run on a
            // zeroed call instead of a null pointer.
            static const comm_fake::Call none{};
            return none;
        }
        return *found;
    }
};

// The fake numbers its handles from 1 after a reset, so the first open gives h1. The list also
// serves cases where a later call fails, since failed calls are recorded too.
const Lines kFullOpen = {
    "CreateFileA(COM1) -> h1",
    "GetCommState(h1)",
    "SetCommState(h1)",
    "GetCommTimeouts(h1)",
    "SetCommTimeouts(h1)",
    "EscapeCommFunction(h1, CLRDTR)",
    "EscapeCommFunction(h1, CLRRTS)",
};

DWORD FlagsWord(const DCB& dcb)
{
    // The DCB's bit-fields share one 32-bit word that follows DCBlength and BaudRate, two DWORDs,
    // hence offset 8. Copying it out compares all the flags at once.
    DWORD word;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + 8, sizeof word);
    return word;
}

void SetFlagsWord(DCB& dcb, DWORD word) { std::memcpy(reinterpret_cast<char*>(&dcb) + 8, &word, sizeof word); }

// Flag words are compared as text so that a failed check prints both in hexadecimal.
std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

TEST_F(PortSeam, OpensTheNameAsGivenForExclusiveReadWrite)
{
    for (const char* name : {"COM1", "com3", "Com16", "\\\\.\\COM10", "NIPR/LPT1", "/dev/pts/7", ""}) {
        // Without this reset, Only() would also find the CreateFileA calls of the names tried
        // before.
        SetUp();
        OpenPort(name);
        const comm_fake::Call& open = Only(Api::CreateFileA);
        SCOPED_TRACE(std::string("name \"") + name + "\"");
        EXPECT_EQ(open.name, name);
        EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(open.share_mode, 0u);
        EXPECT_EQ(open.security, nullptr);
        EXPECT_EQ(open.disposition, static_cast<DWORD>(OPEN_EXISTING));
        EXPECT_EQ(open.flags, 0u);
        EXPECT_EQ(open.template_file, nullptr);
    }
}

TEST_F(PortSeam, AsksForTheSettingsWithALengthOf28)
{
    OpenPort("COM1");
    // The Win32 DCB is 28 bytes long, and its length has to be filled in before the settings are
    // asked for.
    EXPECT_EQ(Only(Api::GetCommState).dcb.DCBlength, 28u);
}

// Every field but the fixed ones keeps what the device reported; the flags word is
// (reported & 0xFFFF9093) | 0x1093.
TEST_F(PortSeam, WritesTheFixedSettingsOverWhatTheDeviceReported)
{
    // The mask clears bits and the OR then sets the fixed ones: 0x00000000 becomes 0x00001093,
    // 0xFFFFFFFF becomes 0xFFFF9093 and 0x12345678 becomes 0x12341093. 0x6F6C holds exactly the
    // bits that the mask clears, so it must also end as 0x1093.
    for (DWORD reported : {0x00000000u, 0xFFFFFFFFu, 0x0000FFFFu, 0xFFFF0000u, 0xA5A5A5A5u, 0x12345678u, 0x00006F6Cu}) {
        SetUp();
        DCB dcb;
        std::memset(&dcb, 0x5A, sizeof dcb);  // every other field distinct from what is written
        SetFlagsWord(dcb, reported);
        // Scripted after SetUp(), because resetting the fake drops the script as well.
        comm_fake::script().reported_dcb = dcb;
        OpenPort("COM1");

        // Starting from the reported record makes the memcmp below cover the fields that must pass
        // through unchanged.
        DCB expected = dcb;
        SetFlagsWord(expected, (reported & 0xFFFF9093u) | 0x1093u);
        expected.DCBlength = 28;
        expected.BaudRate = 9600;
        expected.ByteSize = 8;
        expected.Parity = NOPARITY;
        expected.StopBits = ONESTOPBIT;
        const DCB& written = Only(Api::SetCommState).dcb;
        SCOPED_TRACE("reported flags word " + Hex(reported));
        EXPECT_EQ(Hex(FlagsWord(written)), Hex(FlagsWord(expected)));
        EXPECT_EQ(std::memcmp(&written, &expected, sizeof(DCB)), 0) << "a field other than the fixed ones changed";
    }
}

// Whatever a failing GetCommState leaves behind, the same sane record goes out.
TEST_F(PortSeam, WritesSaneSettingsWhenTheDeviceReportsNone)
{
    std::vector<DCB> written;
    // A uniform fill would leave XonChar equal to XoffChar, so the checks below pass only if the
    // leftovers are replaced.
    for (unsigned char fill : {0x00, 0xFF, 0x11}) {
        SetUp();
        comm_fake::script().Fail(Api::GetCommState);
        comm_fake::script().failure_fill = fill;
        EXPECT_EQ(OpenPort("COM1"), TRUE);
        // A copy is kept because the next round's SetUp() clears the recorded calls.
        written.push_back(Only(Api::SetCommState).dcb);
    }
    for (const DCB& dcb : written) {
        EXPECT_EQ(std::memcmp(&dcb, &written[0], sizeof(DCB)), 0) << "the record depends on leftovers";
        EXPECT_NE(dcb.XonChar, dcb.XoffChar) << "Windows refuses equal XON and XOFF characters";
        // 0x1093 is what the flags formula gives for a reported word of zero.
        EXPECT_EQ(Hex(FlagsWord(dcb)), Hex(0x1093u)) << "bits 15 to 31 taken from garbage";
        EXPECT_EQ(dcb.DCBlength, 28u);
        EXPECT_EQ(dcb.BaudRate, 9600u);
    }
}

TEST_F(PortSeam, ReplacesAllFiveTimeouts)
{
    for (bool get_fails : {false, true}) {
        SetUp();
        comm_fake::script().reported_timeouts = {7, 8, 9, 10, 11};
        if (get_fails)
            comm_fake::script().Fail(Api::GetCommTimeouts);
        SCOPED_TRACE(get_fails ? "GetCommTimeouts fails" : "GetCommTimeouts reports 7..11");
        EXPECT_EQ(OpenPort("COM1"), TRUE);
        const COMMTIMEOUTS& t = Only(Api::SetCommTimeouts).timeouts;
        // The largest interval together with two zero read totals makes a read return at once with
        // whatever has already arrived. A write gets 10 ms per byte plus 1000 ms, so 5 bytes may
        // take 1050 ms.
        EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 10u);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
    }
}

// What each operation calls, in order, from a given slot; nothing else in between.
TEST_F(PortSeam, MakesExactlyTheseCallsInThisOrder)
{
    struct Case {
        const char* what;
        bool held_before;
        std::function<void()> operation;
        Lines calls;
    };
    // Press and release both handle RTS before DTR, while an open drops DTR first. On an empty
    // slot press and release still reach the API with the invalid handle, but close makes no call.
    // An open on a held slot closes the old device before it creates the new one.
    const Case cases[] = {
        {"open", false, [] { OpenPort("COM1"); }, kFullOpen},
        {"press", true, [] { PressLines(); }, {"EscapeCommFunction(h1, SETRTS)", "EscapeCommFunction(h1, SETDTR)"}},
        {"release", true, [] { ReleaseLines(); }, {"EscapeCommFunction(h1, CLRRTS)", "EscapeCommFunction(h1, CLRDTR)"}},
        {"press twice",
         true,
         [] {
             PressLines();
             PressLines();
         },
         {"EscapeCommFunction(h1, SETRTS)", "EscapeCommFunction(h1, SETDTR)", "EscapeCommFunction(h1, SETRTS)",
          "EscapeCommFunction(h1, SETDTR)"}},
        {"press, empty slot",
         false,
         [] { PressLines(); },
         {"EscapeCommFunction(INVALID, SETRTS)", "EscapeCommFunction(INVALID, SETDTR)"}},
        {"release, empty slot",
         false,
         [] { ReleaseLines(); },
         {"EscapeCommFunction(INVALID, CLRRTS)", "EscapeCommFunction(INVALID, CLRDTR)"}},
        {"close", true, [] { ClosePort(); }, {"CloseHandle(h1)"}},
        {"close, empty slot", false, [] { ClosePort(); }, {}},
        {"open while held",
         true,
         [] { OpenPort("COM2"); },
         {"CloseHandle(h1)", "CreateFileA(COM2) -> h2", "GetCommState(h2)", "SetCommState(h2)", "GetCommTimeouts(h2)",
          "SetCommTimeouts(h2)", "EscapeCommFunction(h2, CLRDTR)", "EscapeCommFunction(h2, CLRRTS)"}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.held_before) {
            OpenPort("COM1");
            // Only the record is cleared, not the slot or the handle count, so a second open gets
            // h2.
            comm_fake::ForgetCalls();
        }
        c.operation();
        EXPECT_EQ(Calls(), c.calls) << c.what;
    }
}

// Each way an open can fail: what it returns, what the slot holds, the calls it made, and
// whether a later close works. A device that refuses its settings or time-outs still gets both
// lines dropped, DTR first: the open raised them, and the device stays held.
TEST_F(PortSeam, FailuresLeaveTheSlotAsDescribed)
{
    struct Case {
        const char* failing_call;
        Api failing;
        BOOL result;
        HANDLE slot;
        Lines calls;
        BOOL later_close;
    };
    // Failing to read settings or time-outs does not fail the open, and neither does a failing
    // line change. A refused SetCommState skips the time-outs but still drops both lines.
    const Case cases[] = {
        {"CreateFileA", Api::CreateFileA, FALSE, INVALID_HANDLE_VALUE, {"CreateFileA(COM1) -> INVALID"}, FALSE},
        {"SetCommState",
         Api::SetCommState,
         FALSE,
         DeviceHandle(1),
         {"CreateFileA(COM1) -> h1", "GetCommState(h1)", "SetCommState(h1)", "EscapeCommFunction(h1, CLRDTR)",
          "EscapeCommFunction(h1, CLRRTS)"},
         TRUE},
        {"SetCommTimeouts", Api::SetCommTimeouts, FALSE, DeviceHandle(1), kFullOpen, TRUE},
        {"GetCommState", Api::GetCommState, TRUE, DeviceHandle(1), kFullOpen, TRUE},
        {"GetCommTimeouts", Api::GetCommTimeouts, TRUE, DeviceHandle(1), kFullOpen, TRUE},
        {"EscapeCommFunction", Api::EscapeCommFunction, TRUE, DeviceHandle(1), kFullOpen, TRUE},
    };
    for (const Case& c : cases) {
        SetUp();
        comm_fake::script().Fail(c.failing);
        const BOOL result = OpenPort("COM1");
        SCOPED_TRACE(std::string("failing ") + c.failing_call);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_hPort, c.slot);
        EXPECT_EQ(Calls(), c.calls);

        comm_fake::ForgetCalls();
        // The close returns FALSE only where CreateFileA failed, as nothing was held; the slot
        // ends up empty in every case.
        EXPECT_EQ(ClosePort(), c.later_close);
        EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    }
}

TEST_F(PortSeam, AFailedCloseKeepsTheDevice)
{
    OpenPort("COM1");
    comm_fake::script().Fail(Api::CloseHandle);
    EXPECT_EQ(ClosePort(), FALSE);
    EXPECT_EQ(g_hPort, DeviceHandle(1));

    // Only this one failure is lifted; a full reset would also wipe the calls compared at the end.
    comm_fake::script().fails[static_cast<int>(Api::CloseHandle)] = false;
    EXPECT_EQ(ClosePort(), TRUE);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    Lines expected = kFullOpen;
    // Two CloseHandle calls on the same handle show that the second ClosePort really tries again.
    expected.insert(expected.end(), {"CloseHandle(h1)", "CloseHandle(h1)"});
    EXPECT_EQ(Calls(), expected);
}

}  // namespace

// What brisquel-shutter asks while a sequence runs: one read of the settings, nothing changed.
TEST_F(PortSeam, PortAnswersReadsTheSettingsOnly)
{
    // The slot is empty after SetUp(), so the answer has to come from the slot alone.
    EXPECT_FALSE(PortAnswers()) << "nothing held";
    EXPECT_EQ(Calls(), Lines{}) << "nothing held, no call";

    ASSERT_TRUE(OpenPort("COM1"));
    comm_fake::ForgetCalls();
    EXPECT_TRUE(PortAnswers());
    EXPECT_EQ(Calls(), Lines{"GetCommState(h1)"});

    comm_fake::ForgetCalls();
    comm_fake::script().Fail(Api::GetCommState);  // an adapter unplugged
    EXPECT_FALSE(PortAnswers());
    EXPECT_EQ(Calls(), Lines{"GetCommState(h1)"});
    // A failed answer does not release the device, so a ClosePort is still needed before the slot
    // is empty.
    EXPECT_NE(g_hPort, INVALID_HANDLE_VALUE) << "the slot keeps the device until ClosePort";
}
