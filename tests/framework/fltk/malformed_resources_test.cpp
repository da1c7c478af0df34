// The back end on resources that are broken in every way a template, string or icon can be: the
// dialog is refused (DoModal -1), the string loads empty, the icon does not load, nothing crashes.
// The program's resources are replaced here by the ones make_malformed_res.py writes.
#include "dialogs/AboutDlg.h"
#include "dialogs/BrisquelDlg.h"
#include "resources/resource.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MalformedResources, EveryBrokenTemplateIsRefused)
{
    const struct {
        const char* what;
        UINT id;
    } cases[] = {
        {"cut short inside its items", 201},
        {"more items than the data holds", 202},
        {"a list box, a class the back end does not make", 203},
        {"a control class named but unknown", 204},
        {"no bytes at all", 205},
        {"no such template", 999},
    };
    for (const auto& c : cases) {
        CDialog dialog(c.id);
        EXPECT_EQ(dialog.DoModal(), -1) << c.what;
    }
}

// The harness itself: the one sound template runs, so the refusals above are the templates'.
TEST(MalformedResources, TheSoundTemplateRuns)
{
    CDialog dialog(200);
    EXPECT_EQ(modal_driver::RunModal("the sound template", dialog, [](HWND window) { ::EndDialog(window, IDOK); }),
              IDOK);
}

TEST(MalformedResources, TheProgramsDialogsFailToOpen)
{
    CBrisquelDlg main;  // its icon group names an image that is not there
    EXPECT_EQ(main.DoModal(), -1) << "main dialog, its template cut inside the header";
    CAboutDlg about;
    EXPECT_EQ(about.DoModal(), -1) << "About box, holding a list box";
}

TEST(MalformedResources, StringAndIconDoNotLoad)
{
    char buffer[64] = "untouched";
    EXPECT_EQ(::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "") << "a string running past its block";
    CString text;
    text.LoadString(IDS_ABOUTBOX);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME)), nullptr)
        << "a group naming a missing image";
}

}  // namespace
