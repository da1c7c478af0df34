// The main dialog as its user meets it: what it shows at start, what each control does to the
// port (seen through the recording comm fake), and how it ends.
#include "dialogs/BrisquelDlg.h"
#include "port/port.h"
#include "resources/resource.h"
#include "tests/support/comm_fake.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace modal_driver;

enum class PortState { None, Held };

const char* Name(PortState state) { return state == PortState::None ? "no port held" : "port held"; }

// Puts the port slot in `state` and forgets the calls that took, so only the dialog's are seen.
void Enter(PortState state)
{
    comm_fake::Reset();
    g_hPort = INVALID_HANDLE_VALUE;
    if (state == PortState::Held) {
        ASSERT_TRUE(OpenPort("COM35")) << "the fake refused the set-up open";
    }
    comm_fake::ForgetCalls();
}

std::vector<std::string> PortCalls() { return comm_fake::Describe(comm_fake::calls()); }

class MainDialog : public ::testing::Test {
protected:
    void SetUp() override { Enter(PortState::None); }
    void TearDown() override { g_hPort = INVALID_HANDLE_VALUE; }
};

TEST_F(MainDialog, StartsWithTheDeviceListAndNothingChosen)
{
    CBrisquelDlg dlg;
    RunModal("start", dlg, [](HWND main) {
        EXPECT_EQ(WindowText(main), "Brisquel");
        HWND combo = ::GetDlgItem(main, IDC_PORT);
        ASSERT_NE(combo, nullptr);
        const std::vector<std::string> expected = {"Com1",  "Com2",  "Com3",  "Com4",  "Com5",  "Com6",
                                                   "Com7",  "Com8",  "Com9",  "Com10", "Com11", "Com12",
                                                   "Com13", "Com14", "Com15", "Com16", "LPT1",  "NIPR/LPT1"};
        EXPECT_EQ(ListEntries(combo), expected);
        EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "an entry is selected";
        EXPECT_EQ(WindowText(combo), "") << "the device field is not empty";
        EXPECT_EQ(::SendMessageA(::GetDlgItem(main, IDC_NIKON_IR), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        // The focus may sit on the combo box or on its edit field, depending on the platform.
        EXPECT_TRUE(IsOrIsInside(::GetFocus(), combo))
            << "focus on " << ClassName(::GetFocus()) << " id " << ::GetDlgCtrlID(::GetFocus());
        const LRESULT icon = ::SendMessageA(main, WM_GETICON, ICON_BIG, 0);
        EXPECT_NE(icon, 0) << "no big window icon";
        EXPECT_NE(::SendMessageA(main, WM_GETICON, ICON_SMALL, 0), 0) << "no small window icon";
        EXPECT_EQ(::SendMessageA(main, WM_QUERYDRAGICON, 0, 0), icon) << "the drag cursor is not the icon";
        Dismiss(main);
    });
    EXPECT_EQ(PortCalls(), std::vector<std::string>{}) << "starting the dialog touched the port";
}

TEST_F(MainDialog, IsCentredOnTheScreen)
{
    // How far the dialog's middle is from the screen's, doubled, on each axis.
    auto offCentre = [](HWND main) {
        RECT rect{};
        ::GetWindowRect(main, &rect);
        return std::make_pair(std::labs((rect.left + rect.right) - ::GetSystemMetrics(SM_CXSCREEN)),
                              std::labs((rect.top + rect.bottom) - ::GetSystemMetrics(SM_CYSCREEN)));
    };
    // Looked at once the dialog is in front and centred, or five seconds after it came in front:
    // a window manager places a window in its own time, KWin on a busy machine after it has
    // given it the keyboard.
    CBrisquelDlg dlg;
    std::chrono::steady_clock::time_point inFront;
    auto ready = [&] {
        if (::GetForegroundWindow() != dlg.m_hWnd)
            return false;
        if (inFront == std::chrono::steady_clock::time_point{})
            inFront = std::chrono::steady_clock::now();
        const auto off = offCentre(dlg.m_hWnd);
        return (off.first <= 2 && off.second <= 2) ||
               std::chrono::steady_clock::now() - inFront > std::chrono::seconds(5);
    };
    const std::vector<Step> steps({[&] {
        HWND main = dlg.m_hWnd;
        RECT rect{};
        ::GetWindowRect(main, &rect);
        const auto off = offCentre(main);
        EXPECT_LE(off.first, 2) << "window " << rect.left << "," << rect.top << " to " << rect.right << ","
                                << rect.bottom;
        EXPECT_LE(off.second, 2) << "window " << rect.left << "," << rect.top << " to " << rect.right << ","
                                 << rect.bottom;
        Dismiss(main);
    }});
    RunSteps("centring", dlg, steps, 0, ready);
}

TEST_F(MainDialog, CheckBoxOnlyTogglesItsMark)
{
    for (PortState state : {PortState::None, PortState::Held}) {
        Enter(state);
        CBrisquelDlg dlg;
        RunModal(Name(state), dlg, [&](HWND main) {
            HWND box = ::GetDlgItem(main, IDC_NIKON_IR);
            Click(box);
            EXPECT_EQ(::SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED) << Name(state) << ": first click";
            Click(box);
            EXPECT_EQ(::SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << Name(state) << ": second click";
            Dismiss(main);
        });
        EXPECT_EQ(PortCalls(), std::vector<std::string>{}) << Name(state);
    }
}

TEST_F(MainDialog, OpenPortPassesTheFieldsTextExactly)
{
    // Either an entry picked from the list (its index) or a name typed into the field.
    struct Case {
        const char* what;
        int pick;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"first entry picked", 0, nullptr, "Com1"},
        {"tenth entry picked", 9, nullptr, "Com10"},
        {"last entry picked", 17, nullptr, "NIPR/LPT1"},
        {"typed name not in the list", -1, "COM35", "COM35"},
        {"typed device path, case and spaces kept", -1, "\\\\.\\com35 ", "\\\\.\\com35 "},
        {"nothing picked or typed", -1, nullptr, ""},
    };
    for (const Case& c : cases) {
        Enter(PortState::None);
        CBrisquelDlg dlg;
        RunModal(c.what, dlg, [&](HWND main) {
            HWND combo = ::GetDlgItem(main, IDC_PORT);
            if (c.pick >= 0)
                ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(c.pick), 0);
            if (c.typed != nullptr)
                ::SetWindowTextA(combo, c.typed);
            Click(::GetDlgItem(main, IDC_OPEN_PORT));
            Dismiss(main);
        });
        const auto& calls = comm_fake::calls();
        ASSERT_FALSE(calls.empty()) << c.what << ": Open Port made no call";
        EXPECT_EQ(calls.front().api, comm_fake::Api::CreateFileA) << c.what;
        EXPECT_EQ(calls.front().name, c.expected) << c.what;
    }
}

TEST_F(MainDialog, EachButtonRunsItsOneOperationInEveryState)
{
    // Each button must make exactly the calls its operation makes when called directly.
    struct Case {
        const char* button;
        int id;
        void (*operation)();
    };
    const Case cases[] = {
        {"Press", IDC_PRESS, [] { PressLines(); }},
        {"Release", IDC_RELEASE, [] { ReleaseLines(); }},
        {"Open Port", IDC_OPEN_PORT, [] { OpenPort(""); }},  // the field starts empty
        {"Close Port", IDC_CLOSE_PORT, [] { ClosePort(); }},
    };
    for (const Case& c : cases) {
        for (PortState state : {PortState::None, PortState::Held}) {
            const std::string what = std::string(c.button) + ", " + Name(state);
            Enter(state);
            c.operation();
            const std::vector<std::string> expected = PortCalls();

            Enter(state);
            CBrisquelDlg dlg;
            RunModal(what, dlg, [&](HWND main) {
                Click(::GetDlgItem(main, c.id));
                Dismiss(main);
            });
            EXPECT_EQ(PortCalls(), expected) << what;
        }
    }
}

TEST_F(MainDialog, EndsOnEnterEscapeAndCloseWithoutTouchingThePort)
{
    struct Case {
        const char* what;
        void (*end)(HWND main);
        INT_PTR result;
    };
    const Case cases[] = {
        {"Enter in the device field", [](HWND) { PressKey(::GetFocus(), VK_RETURN); }, IDOK},
        {"Escape in the device field", [](HWND) { PressKey(::GetFocus(), VK_ESCAPE); }, IDCANCEL},
        {"the close command", [](HWND main) { ::SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        Enter(PortState::Held);  // a held port stays held, its lines untouched
        CBrisquelDlg dlg;
        const INT_PTR result = RunModal(c.what, dlg, [&](HWND main) {
            ASSERT_TRUE(IsOrIsInside(::GetFocus(), ::GetDlgItem(main, IDC_PORT))) << c.what;
            ::SetWindowTextA(::GetDlgItem(main, IDC_PORT), "COM36");
            c.end(main);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(PortCalls(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(g_hPort, comm_fake::DeviceHandle(1)) << c.what;
    }
}

// The same dialog object run again is a new dialog: its controls are the new window's, also while
// another dialog is open (which may by then have what the first run's window left behind).
TEST_F(MainDialog, RunsAgainAsNewFromTheSameObject)
{
    CBrisquelDlg dlg;
    const auto openPort = [&](const char* typed) {
        Enter(PortState::None);
        std::size_t entries = 0;
        RunModal(typed, dlg, [&](HWND main) {
            HWND combo = ::GetDlgItem(main, IDC_PORT);
            entries = ListEntries(combo).size();
            ::SetWindowTextA(combo, typed);
            Click(::GetDlgItem(main, IDC_OPEN_PORT));
            Dismiss(main);
        });
        EXPECT_EQ(entries, 18u) << typed << ": the device list";
        const auto& calls = comm_fake::calls();
        ASSERT_FALSE(calls.empty()) << typed << ": Open Port made no call";
        EXPECT_EQ(calls.front().name, typed) << typed << ": Open Port read another field";
    };
    openPort("COM35");
    CBrisquelDlg other;
    RunModal("another dialog", other, [&](HWND main) {
        openPort("COM36");
        Dismiss(main);
    });
}

}  // namespace
