// Times OpenPort + ClosePort and press/release cycles on a pty of its own, or just runs them
// for a system-call count (see bench/port_bench.sh, which prints both beside pyserial's).
//
// Usage: port_bench time N    median nanoseconds per operation, one "name value" a line
//        port_bench run open|press N   N operations and nothing else, for strace
#include "port/port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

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

void OpenClose(const char* path)
{
    if (!OpenPort(path) || !ClosePort()) {
        std::fprintf(stderr, "open/close failed\n");
        std::exit(1);
    }
}

} // namespace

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

    if (timing) {
        std::printf("open_close %lld\n", MedianNanoseconds(n, [&] { OpenClose(path); }));
        OpenPort(path);
        std::printf("press %lld\n", MedianNanoseconds(n, [] { PressLines(); }));
        std::printf("release %lld\n", MedianNanoseconds(n, [] { ReleaseLines(); }));
        ClosePort();
        return 0;
    }

    const bool open = std::strcmp(argv[2], "open") == 0;
    if (!open)
        OpenPort(path);
    for (int i = 0; i < n; ++i) {
        if (open) {
            OpenClose(path);
        } else {
            PressLines();
            ReleaseLines();
        }
    }
    return 0;
}
