// Drives the port operations from a test script: opens a device, then obeys commands.
//
// Usage: port_probe [NAME]. With NAME it opens it at once and prints "open <result>"; without,
// it prints "ready". Then it reads one command a line from standard input, "open NAME",
// "press", "release", "close", "escape FUNCTION" (one EscapeCommFunction on the held device) or
// "state" (GetCommState of the held device), "catch SIGNAL" (from now on the signal is counted
// instead of taking its default action, as a program that handles it does) or "caught" (how many
// were counted), and answers each with a line once it is done. At the end of input it exits
// without closing, as the program itself does.
#include "port/port.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_caught = 0;

extern "C" void Count(int) { g_caught = g_caught + 1; }

void Open(const char* name) { std::printf("open %d\n", OpenPort(name)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: port_probe [NAME]\n");
        return 2;
    }
    if (argc == 2)
        Open(argv[1]);
    else
        std::printf("ready\n");
    std::fflush(stdout);

    char line[512];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strncmp(line, "open ", 5) == 0) {
            Open(line + 5);
        } else if (std::strcmp(line, "press") == 0) {
            PressLines();
            std::printf("pressed\n");
        } else if (std::strcmp(line, "release") == 0) {
            ReleaseLines();
            std::printf("released\n");
        } else if (std::strncmp(line, "escape ", 7) == 0) {
            const DWORD function = static_cast<DWORD>(std::strtoul(line + 7, nullptr, 10));
            std::printf("escape %d\n", EscapeCommFunction(g_hPort, function));
        } else if (std::strcmp(line, "state") == 0) {
            DCB dcb{};
            dcb.DCBlength = sizeof dcb;
            const BOOL ok = GetCommState(g_hPort, &dcb);
            std::printf("state %d baud %lu bits %u parity %u stop %u dtr %u rts %u\n", ok,
                        static_cast<unsigned long>(dcb.BaudRate), dcb.ByteSize, dcb.Parity, dcb.StopBits,
                        static_cast<unsigned>(dcb.fDtrControl), static_cast<unsigned>(dcb.fRtsControl));
        } else if (std::strncmp(line, "catch ", 6) == 0) {
            const int number = std::atoi(line + 6);
            std::printf("catching %d %d\n", number, std::signal(number, Count) != SIG_ERR);
        } else if (std::strcmp(line, "caught") == 0) {
            std::printf("caught %d\n", static_cast<int>(g_caught));
        } else if (std::strcmp(line, "close") == 0) {
            std::printf("close %d\n", ClosePort());
        } else {
            std::printf("unknown %s\n", line);
        }
        std::fflush(stdout);
    }
    return 0;
}
