// The port API on a pty, many times over: descriptors and resident memory stay flat.
#include "port/port.h"
#include "tests/platform/posix/pty.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Under AddressSanitizer the resident set also holds the sanitizer's own record of every thread
// that has ended, and the holder search before an open may run on threads of its own: there the
// heap in use is what a leak would show in.
long ResidentKiB() { return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
#endif

// Runs `cycle` `count` times in ten rounds; after a first round that warms caches up, neither the
// descriptors nor the resident memory may grow by more than `margin_kib` over the other nine.
template <typename Cycle>
void ExpectFlat(const char* what, int count, long margin_kib, Cycle cycle)
{
    const int rounds = 10;
    for (int i = 0; i < count / rounds; ++i)
        cycle(i);
    const int fds = pty_test::OpenFdCount();
    const long resident = ResidentKiB();
    for (int i = count / rounds; i < count; ++i)
        cycle(i);
    EXPECT_EQ(pty_test::OpenFdCount(), fds) << what;
    const long growth = ResidentKiB() - resident;
    std::printf("%s: %d cycles, resident memory %ld KiB, grew %ld KiB after the first %d\n", what, count, ResidentKiB(),
                growth, count / rounds);
    EXPECT_LE(growth, margin_kib) << what << ": resident memory grew";
}

TEST(Soak, OpenCloseAndPressReleaseStayFlat)
{
    pty_test::Pty pty;
    ExpectFlat("open and close", 1000, 512, [&](int i) {
        ASSERT_EQ(OpenPort(pty.path()), TRUE) << "cycle " << i;
        ASSERT_EQ(ClosePort(), TRUE) << "cycle " << i;
    });
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    ExpectFlat("press and release", 10000, 256, [](int) {
        PressLines();
        ReleaseLines();
    });
    EXPECT_EQ(ClosePort(), TRUE);
}

}  // namespace
