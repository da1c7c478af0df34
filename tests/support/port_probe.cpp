// Drives the port operations from a test script: opens the named device, then obeys commands.
//
// Usage: port_probe NAME. Prints "open <result>", then reads one command a line from standard
// input ("press", "release", "close") and answers each with a line once it is done. At the end
// of input it exits without closing, as the program itself does.
#include "port/port.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_probe NAME\n");
        return 2;
    }
    std::printf("open %d\n", OpenPort(argv[1]));
    std::fflush(stdout);

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strcmp(line, "press") == 0) {
            PressLines();
            std::printf("pressed\n");
        } else if (std::strcmp(line, "release") == 0) {
            ReleaseLines();
            std::printf("released\n");
        } else if (std::strcmp(line, "close") == 0) {
            std::printf("close %d\n", ClosePort());
        } else {
            std::printf("unknown %s\n", line);
        }
        std::fflush(stdout);
    }
    return 0;
}
