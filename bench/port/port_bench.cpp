// Times OpenPort + ClosePort and press/release cycles on a pty of its own, and the look before
// the open (the holder search, the own-terminal check) alone; or runs them for a system-call
// count, each operation after a marker call strace shows (bench/port/report.py prints both).
// Built twice: port_bench, and port_bench_port_work with the look-ahead linked out, which is
// the port work alone (open, settings, lines, close).
//
// Usage: port_bench time N    median nanoseconds per operation, one "name value" a line
//        port_bench run open|search|press N   N operations and nothing else, for strace
#include "platform/posix/holders.h"
#include "port/port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The master side stays open for the whole run; the slave is what OpenPort opens.
std::string MakePty()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pty");
        std::exit(1);
    }
    return ptsname(master);
}

template <typename Operation>
long long MedianNanoseconds(int n, Operation operation)
{
    std::vector<long long> times;
    times.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        operation();
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + n / 2, times.end());
    return times[static_cast<std::size_t>(n / 2)];
}

// Where each operation starts in strace's output: an access() of a name no file has.
void Mark(const char* operation)
{
    const std::string name = std::string("@port_bench ") + operation;
    (void)access(name.c_str(), F_OK);
}

void OpenClose(const char* path)
{
    if (!OpenPort(path) || !ClosePort()) {
        std::fprintf(stderr, "open/close failed\n");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool timing = argc == 3 && std::strcmp(argv[1], "time") == 0;
    const bool running = argc == 4 && std::strcmp(argv[1], "run") == 0;
    if (!timing && !running) {
        std::fprintf(stderr, "usage: port_bench time N | port_bench run open|press N\n");
        return 2;
    }
    const int n = std::atoi(argv[argc - 1]);
    const std::string pty = MakePty();
    const char* path = pty.c_str();

#ifndef PORT_BENCH_PORT_WORK
    struct stat node {};
    stat(path, &node);
#endif
    if (timing) {
        std::printf("open_close %lld\n", MedianNanoseconds(n, [&] { OpenClose(path); }));
#ifndef PORT_BENCH_PORT_WORK
        std::printf("search %lld\n", MedianNanoseconds(n, [&] { comm_posix::HeldElsewhere(path, node); }));
        std::printf("own_terminal %lld\n", MedianNanoseconds(n, [&] { comm_posix::OwnTerminal(node); }));
#endif
        OpenPort(path);
        std::printf("press %lld\n", MedianNanoseconds(n, [] { PressLines(); }));
        std::printf("release %lld\n", MedianNanoseconds(n, [] { ReleaseLines(); }));
        ClosePort();
        return 0;
    }

    const std::string what = argv[2];
    if (what == "press")
        OpenPort(path);
    for (int i = 0; i < n; ++i) {
        if (what == "open") {
            Mark("open");
            OpenClose(path);
        } else if (what == "press") {
            Mark("press");
            PressLines();
            Mark("release");
            ReleaseLines();
#ifndef PORT_BENCH_PORT_WORK
        } else if (what == "search") {
            Mark("search");
            comm_posix::HeldElsewhere(path, node);
#endif
        }
    }
    Mark("end");
    return 0;
}
