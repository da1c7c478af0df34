// The terminal on Linux: isatty, TIOCGWINSZ, and SIGWINCH as a flag.
#include "app/shutter/terminal.h"

#include <atomic>
#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace shutter {
namespace {

std::atomic<bool> g_resized{false};

extern "C" void OnResize(int) { g_resized = true; }

// Installed with the first look at the width: a program whose output is no terminal never needs it.
void WatchResizes()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, nullptr);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalWidth(std::FILE* stream)
{
    WatchResizes();
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

bool TakeResized() { return g_resized.exchange(false); }

}  // namespace shutter
