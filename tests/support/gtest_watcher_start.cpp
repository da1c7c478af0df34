// Linked into every Windows test program: GoogleTest's watcher thread is up before the first test.
//
// On Windows GoogleTest keeps its per-thread values (the SCOPED_TRACE stack, a failure's reporter)
// with a watcher thread that it starts the first time a thread uses one of them. When a process
// ends while one of its threads is still being set up, Wine kills it with SIGSEGV: a program that
// ends a few milliseconds after its first SCOPED_TRACE, on a loaded machine, crashed after every
// test had passed. So the main thread's watcher is started before the tests, and the run waits
// until that thread has reached Windows code (the loader's thread-attach call, made once Wine has
// set the thread up). Our test programs use GoogleTest on their main thread only, so no other
// watcher is ever started.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

HANDLE g_thread_attached = CreateEventW(nullptr, TRUE, FALSE, nullptr);

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && g_thread_attached)
        SetEvent(g_thread_attached);
}

class WatcherStarted : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(g_thread_attached, nullptr) << "no event, error " << GetLastError();
        {
            SCOPED_TRACE("the first use of a per-thread value starts the watcher");
        }
        // Bounds a hang only: the thread is started and does attach.
        ASSERT_EQ(WaitForSingleObject(g_thread_attached, 120000), WAIT_OBJECT_0)
            << "GoogleTest's watcher thread never attached";
    }
};

::testing::Environment* const g_watcher_started = ::testing::AddGlobalTestEnvironment(new WatcherStarted);

}  // namespace

extern "C" {
// Named on the link line (-u), so this object is taken from the library into every program.
int brisquel_gtest_watcher_start = 0;
// A TLS callback: the loader calls it in each new thread once the thread is set up.
extern const PIMAGE_TLS_CALLBACK brisquel_gtest_thread_callback;
__attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK brisquel_gtest_thread_callback = OnThreadEvent;
}
