// The open glitch, guest side: Open Port and Close Port on one device, COUNT times.
//
// Usage: open_glitch MARK DEVICE COUNT. Each open is bracketed on the parallel port (MARK before
// it, 0 after it) so the host finds it in the emulator's trace, and printed as "span MARK START
// END" on the monotonic clock in microseconds (for devices recorded inside the guest, by usbmon)
// with "faults MARK N", the pages the open touched for the first time (minor faults); MARK 0 marks
// nothing (the run under strace, which only lists the system calls).
#include "port/port.h"

#include <cstdio>
#include <cstdlib>

#include <sys/io.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr unsigned short kMarkerPort = 0x378;  // LPT1's data register

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: open_glitch MARK DEVICE COUNT\n");
        return 2;
    }
    const int mark = std::atoi(argv[1]);
    const int count = std::atoi(argv[3]);
    if (mark && ioperm(kMarkerPort, 1, 1) != 0) {
        std::perror("ioperm");
        return 3;
    }
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        if (mark)
            outb(static_cast<unsigned char>(mark), kMarkerPort);
        const long faults = MinorFaults();
        const long long started = MonotonicMicroseconds();
        const BOOL ok = OpenPort(argv[2]);
        const long long ended = MonotonicMicroseconds();
        const long touched = MinorFaults() - faults;
        if (mark) {
            outb(0, kMarkerPort);
            std::printf("span %d %lld %lld\nfaults %d %ld\n", mark, started, ended, mark, touched);
        }
        opened += ok;
        ClosePort();
    }
    std::printf("open_glitch %s: %d of %d opens\n", argv[2], opened, count);
    return opened == count ? 0 : 1;
}
