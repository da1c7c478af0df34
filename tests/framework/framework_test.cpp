// The framework's command tables and strings, without windows: what the dialogs' tables rely on.
#include "framework/afxwin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Handlers append their names here in the order they run. The log outlives each window, so a test
// that compares it must clear it first.
std::vector<std::string> g_calls;

class Base : public CWnd {
public:
    void OnOpen() { g_calls.push_back("Base::OnOpen"); }
    void OnClose() { g_calls.push_back("Base::OnClose"); }
    void OnHelp() { g_calls.push_back("Base::OnHelp"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Base, CWnd)
    ON_BN_CLICKED(1, &Base::OnOpen)
    ON_BN_CLICKED(2, &Base::OnClose)
    ON_COMMAND(3, &Base::OnHelp)
END_MESSAGE_MAP()

class Derived : public Base {
public:
    // An arbitrary non-null value: only the handle's bits are compared, as a message result.
    HICON m_icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(0x1234));
    // When set, OnSysCommand also calls CWnd's handler, which is how a handler asks for the
    // default processing.
    bool m_passOn = false;

    void OnOpenFirst() { g_calls.push_back("Derived::OnOpenFirst"); }
    void OnOpenSecond() { g_calls.push_back("Derived::OnOpenSecond"); }
    void OnSysCommand(UINT id, LPARAM lParam)
    {
        // Both arguments are logged in decimal, so an id of 0x0013 shows up as 19.
        g_calls.push_back("Derived::OnSysCommand " + std::to_string(id) + " " + std::to_string(lParam));
        if (m_passOn)
            CWnd::OnSysCommand(id, lParam);
    }
    HCURSOR OnQueryDragIcon() { return m_icon; }
    // Logs nothing, so the WM_PAINT row expects a handled message, the default wanted and an empty
    // call list.
    void OnPaint() { CWnd::OnPaint(); }

    DECLARE_MESSAGE_MAP()
};

// Id 1 is listed twice on purpose, and Base has it too. The order matters: OnOpenFirst must stay
// above OnOpenSecond for the expected calls to hold.
BEGIN_MESSAGE_MAP(Derived, Base)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(1, &Derived::OnOpenFirst)
    ON_BN_CLICKED(1, &Derived::OnOpenSecond)
    ON_WM_QUERYDRAGICON()
    ON_WM_PAINT()
END_MESSAGE_MAP()

// Two levels further down: one class with no entries of its own, one with a single entry.
class Empty : public Derived {
    DECLARE_MESSAGE_MAP()
};

// Even without entries the table names Derived as its base, which lets a search starting in Leaf
// carry on upwards.
BEGIN_MESSAGE_MAP(Empty, Derived)
END_MESSAGE_MAP()

class Leaf : public Empty {
public:
    void OnHelp() { g_calls.push_back("Leaf::OnHelp"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Leaf, Empty)
    ON_COMMAND(3, &Leaf::OnHelp)
END_MESSAGE_MAP()

struct Dispatch {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // True when a table entry was found. It is independent of defaultWanted: a handler can run and
    // still ask for the default, so both can be true.
    BOOL handled;
    bool defaultWanted;
    std::vector<std::string> calls;
};

// Each case goes to a fresh `Target`: whether it was handled, whether the default was asked for,
// and which handlers ran.
template <class Target, std::size_t N>
void ExpectDispatches(const Dispatch (&cases)[N])
{
    for (const Dispatch& c : cases) {
        // Without this, calls from the previous row would be compared with this row's list.
        g_calls.clear();
        Target target;
        LRESULT result = 0;
        bool defaultWanted = false;
        EXPECT_EQ(target.OnWndMsg(c.message, c.wParam, c.lParam, &result, &defaultWanted), c.handled) << c.name;
        EXPECT_EQ(defaultWanted, c.defaultWanted) << c.name;
        EXPECT_EQ(g_calls, c.calls) << c.name;
    }
}

TEST(CommandTable, FirstMatchingEntryRunsThenTheBaseTableIsSearched)
{
    // The low word of wParam is the id and the high word the notification code. MAKEWPARAM(2, 5)
    // therefore has a known id but matches nothing, since the entry for 2 wants BN_CLICKED.
    const Dispatch cases[] = {
        {"own entry shadows the base's",
         WM_COMMAND,
         MAKEWPARAM(1, BN_CLICKED),
         0,
         TRUE,
         false,
         {"Derived::OnOpenFirst"}},
        {"base entry when the class has none",
         WM_COMMAND,
         MAKEWPARAM(2, BN_CLICKED),
         0,
         TRUE,
         false,
         {"Base::OnClose"}},
        {"command entry", WM_COMMAND, MAKEWPARAM(3, 0), 0, TRUE, false, {"Base::OnHelp"}},
        {"no entry for the id", WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), 0, FALSE, true, {}},
        {"other notification code", WM_COMMAND, MAKEWPARAM(2, 5), 0, FALSE, true, {}},
        {"window message with arguments", WM_SYSCOMMAND, 0x0013, 7, TRUE, false, {"Derived::OnSysCommand 19 7"}},
        {"handler asking for the default", WM_PAINT, 0, 0, TRUE, true, {}},
        {"no entry for the message", WM_CLOSE, 0, 0, FALSE, true, {}},
    };
    ExpectDispatches<Derived>(cases);
}

// The search goes on through every base's table, nearest first, not only the direct base's.
TEST(CommandTable, LookupFallsBackThroughEveryLevelOfBases)
{
    // The search runs Leaf, Empty, Derived, Base. Id 3 stops at Leaf although Base has it too,
    // while id 2 is found only in Base.
    const Dispatch cases[] = {
        {"own entry", WM_COMMAND, MAKEWPARAM(3, 0), 0, TRUE, false, {"Leaf::OnHelp"}},
        {"two levels up", WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0, TRUE, false, {"Derived::OnOpenFirst"}},
        {"two levels up, window message", WM_SYSCOMMAND, 0x0013, 7, TRUE, false, {"Derived::OnSysCommand 19 7"}},
        {"three levels up", WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0, TRUE, false, {"Base::OnClose"}},
        {"in no table", WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), 0, FALSE, true, {}},
    };
    ExpectDispatches<Leaf>(cases);
}

TEST(CommandTable, DefaultHandlingIsAskedPerMessage)
{
    // One window and one flag serve both messages, so anything left over from the first would show
    // in the second.
    Derived target;
    target.m_passOn = true;
    LRESULT result = 0;
    bool defaultWanted = false;
    target.OnWndMsg(WM_SYSCOMMAND, SC_CLOSE, 0, &result, &defaultWanted);
    EXPECT_TRUE(defaultWanted);
    target.m_passOn = false;
    // defaultWanted is still true from the call above, so this passes only if OnWndMsg resets it.
    target.OnWndMsg(WM_SYSCOMMAND, 0x0010, 0, &result, &defaultWanted);
    EXPECT_FALSE(defaultWanted) << "an earlier message's request for the default must not linger";
}

TEST(CommandTable, ValueOfAHandlerIsTheMessageResult)
{
    Derived target;
    LRESULT result = 0;
    // Starts out true so that the last check proves the call cleared it.
    bool defaultWanted = true;
    // ASSERT, because result means nothing if no handler ran.
    ASSERT_TRUE(target.OnWndMsg(WM_QUERYDRAGICON, 0, 0, &result, &defaultWanted));
    EXPECT_EQ(result, reinterpret_cast<LRESULT>(target.m_icon));
    EXPECT_FALSE(defaultWanted);
}

TEST(String, FormatFollowsPrintfAtAnyLength)
{
    CString text;
    text.Format("Com%i", 16);
    EXPECT_STREQ(text, "Com16");
    // Long enough to expose a small fixed buffer that cuts the text short.
    text.Format("%s", std::string(1000, 'x').c_str());
    EXPECT_EQ(text.GetLength(), 1000);
    // The string still holds 1000 characters here, so an empty result must replace them.
    text.Format("%s", "");
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(CString(nullptr).IsEmpty());
}

}  // namespace
