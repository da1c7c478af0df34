// The system-menu entry, the system commands that open the About box, and the About box itself.
#include "dialogs/AboutDlg.h"
#include "dialogs/BrisquelDlg.h"
#include "port/port.h"
#include "resources/resource.h"
#include "tests/support/comm_fake.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace modal_driver;

// Drives real dialogs from inside their modal loops: RunModal shows a dialog, hands its window to
// a callback, and returns the dialog's result once it has ended. The tests go from the entry in
// the main dialog's system menu, through the commands that open the About box, to the box's
// contents and the ways to close it. A callback ends its dialog with Dismiss, giving kDismissed,
// unless the way of closing is itself under test. The fixture clears the recorded port calls and
// the global port handle before each test.
constexpr char kAboutCaption[] = "About Brisquel";

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm_fake::Reset();
        g_hPort = INVALID_HANDLE_VALUE;
    }
};

TEST_F(AboutBox, SystemMenuEndsWithSeparatorAndTheEntry)
{
    CBrisquelDlg dlg;
    RunModal("system menu", dlg, [](HWND main) {
        // FALSE asks for the menu as the window now has it; TRUE would reset it to the platform's
        // default and lose the added entry.
        HMENU menu = ::GetSystemMenu(main, FALSE);
        ASSERT_NE(menu, nullptr);
        const int count = ::GetMenuItemCount(menu);
        // The separator and the entry account for two items, so a third must be the platform's.
        // This also keeps the positions count - 2 and count - 1 below valid.
        ASSERT_GE(count, 3) << "the platform's own entries should come first";
        EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR)
            << "no separator before the last entry";
        EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
        char text[64] = "";
        ::GetMenuStringA(menu, static_cast<UINT>(count - 1), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "&About Brisquel...");
        EXPECT_FALSE(::GetMenuState(menu, static_cast<UINT>(count - 1), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
        // Counts over the whole menu, since checking only the last position would miss a second
        // copy higher up.
        int entries = 0;
        for (int i = 0; i < count; ++i)
            entries += ::GetMenuItemID(menu, i) == static_cast<UINT>(IDM_ABOUTBOX) ? 1 : 0;
        EXPECT_EQ(entries, 1) << "the About entry appears more than once";
        Dismiss(main);
    });
}

TEST_F(AboutBox, SystemCommandsOpenItOrReachTheDefaultHandling)
{
    enum Outcome { OpensAbout, Nothing, EndsWithCancel };
    struct Case {
        const char* what;
        UINT command;
        Outcome outcome;
    };
    // Windows uses the low four bits of a system command internally, so they must be masked off
    // before comparing: 0x0013 and 0x001F both become 0x0010, the entry's id, while 0x0020 stays
    // different.
    const Case cases[] = {
        {"the entry's own command", 0x0010, OpensAbout},
        {"low four bits set (0x0013)", 0x0013, OpensAbout},
        {"all low four bits set (0x001F)", 0x001F, OpensAbout},
        {"a command the dialog does not know (0x0020)", 0x0020, Nothing},
        {"close", SC_CLOSE, EndsWithCancel},
    };
    for (const Case& c : cases) {
        CBrisquelDlg dlg;
        // The About box is reached through the application's main window, as in the program.
        AfxGetApp()->m_pMainWnd = &dlg;
        bool aboutSeen = false;
        const INT_PTR result = RunModal(c.what, dlg, [&](HWND main) {
            // Runs inside the About box's loop if the command opened one, else after it returned.
            After(100, [&, main] {
                // This may run after the outer callback has returned, so main is captured by
                // value; c and aboutSeen can be references because they outlive RunModal. Without
                // an About box, the focused dialog is the main one or none, and aboutSeen stays
                // false.
                HWND about = FocusedDialog();
                if (about == nullptr || about == main)
                    return;
                aboutSeen = true;
                EXPECT_EQ(WindowText(about), kAboutCaption) << c.what;
                EXPECT_EQ(::GetWindow(about, GW_OWNER), main) << c.what << ": not owned by the main dialog";
                EXPECT_FALSE(::IsWindowEnabled(main)) << c.what << ": main dialog enabled under the About box";
                Click(::GetDlgItem(about, IDOK));
            });
            ::SendMessageA(main, WM_SYSCOMMAND, c.command, 0);
            // SendMessageA returns only when the command has been handled, which for an opened
            // About box means after the click on OK closed it, so aboutSeen is settled by now.
            EXPECT_EQ(aboutSeen, c.outcome == OpensAbout) << c.what;
            // After SC_CLOSE the dialog is already ending with IDCANCEL, so dismissing it here as
            // well would blur the result checked below.
            if (c.outcome != EndsWithCancel) {
                EXPECT_TRUE(::IsWindowEnabled(main)) << c.what << ": main dialog left disabled";
                Dismiss(main);
            }
        });
        // dlg is destroyed at the end of each pass, and the application must not keep pointing at
        // it.
        AfxGetApp()->m_pMainWnd = nullptr;
        EXPECT_EQ(result, c.outcome == EndsWithCancel ? IDCANCEL : kDismissed) << c.what;
        // Compares descriptions rather than a count, so a failure lists the port calls that were
        // made.
        EXPECT_EQ(comm_fake::Describe(comm_fake::calls()), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(AboutBox, ShowsIconNameVersionAndDefaultOk)
{
    CAboutDlg about;
    RunModal("About box contents", about, [](HWND box) {
        EXPECT_EQ(WindowText(box), kAboutCaption);
        bool icon = false;
        std::vector<std::string> texts;
        for (HWND child : Children(box)) {
            if (ClassName(child) != "Static")
                continue;
            // A static control without an icon answers 0, so this sorts the icon from the labels;
            // labels with no text are left out of the comparison.
            if (::SendMessageA(child, STM_GETICON, 0, 0) != 0)
                icon = true;
            else if (!WindowText(child).empty())
                texts.push_back(WindowText(child));
        }
        EXPECT_TRUE(icon) << "no static control shows an icon";
        EXPECT_EQ(texts, (std::vector<std::string>{"Brisquel Version 1.0", "Camera release cable tester"}));

        HWND ok = ::GetDlgItem(box, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(WindowText(ok), "OK");
        // The reply packs two values: the high word says whether there is a default button, the
        // low word gives its id.
        const LRESULT defId = ::SendMessageA(box, DM_GETDEFID, 0, 0);
        EXPECT_EQ(HIWORD(defId), DC_HASDEFID) << "no default button";
        EXPECT_EQ(LOWORD(defId), IDOK);
        EXPECT_EQ(::GetFocus(), ok) << "focus on " << ClassName(::GetFocus());
        Dismiss(box);
    });
}

TEST_F(AboutBox, ClosesOnOkEnterAndEscape)
{
    struct Case {
        const char* what;
        void (*close)(HWND box);
        INT_PTR result;
    };
    // None of these calls Dismiss, so the result comes from the dialog's own handling of the
    // button or key. The lambdas capture nothing, which lets them convert to the plain function
    // pointer in Case.
    const Case cases[] = {
        {"OK clicked", [](HWND box) { Click(::GetDlgItem(box, IDOK)); }, IDOK},
        {"Enter", [](HWND) { PressKey(::GetFocus(), VK_RETURN); }, IDOK},
        {"Escape", [](HWND) { PressKey(::GetFocus(), VK_ESCAPE); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAboutDlg about;
        EXPECT_EQ(RunModal(c.what, about, c.close), c.result) << c.what;
    }
}

}  // namespace
