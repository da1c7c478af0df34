// The application object: runs the main dialog once, names the settings root, always ends.
#include "app/BrisquelApp.h"
#include "port/port.h"
#include "tests/support/comm_fake.h"
#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace modal_driver;

// Runs InitInstance under the modal driver, which finds the main dialog through m_pMainWnd and
// closes it with Escape. Afterwards InitInstance must have returned FALSE, which tells MFC to exit
// without starting a message loop.
TEST(Application, RunsTheMainDialogThenAsksTheProgramToEnd)
{
    comm_fake::Reset();
    g_hPort = INVALID_HANDLE_VALUE;
    ASSERT_EQ(AfxGetApp(), &theApp);
    // Starts as TRUE so that the FALSE expected below can only come from InitInstance having
    // returned.
    BOOL result = TRUE;
    RunModalLoop(
        "InitInstance",
        [&] {
            result = theApp.InitInstance();
            return INT_PTR{0};
        },
        [] { return theApp.m_pMainWnd != nullptr ? theApp.m_pMainWnd->m_hWnd : nullptr; },
        [](HWND main) {
            EXPECT_EQ(WindowText(main), "Brisquel");
            EXPECT_TRUE(::IsWindowVisible(main));
            PressKey(::GetFocus(), VK_ESCAPE);
        });
    EXPECT_EQ(result, FALSE);
    ASSERT_NE(theApp.m_pszRegistryKey, nullptr);
    EXPECT_STREQ(theApp.m_pszRegistryKey, "Local AppWizard-Generated Applications");
    EXPECT_EQ(theApp.m_pMainWnd, nullptr) << "the application still points at the ended dialog";
    EXPECT_TRUE(comm_fake::calls().empty());
}

}  // namespace
