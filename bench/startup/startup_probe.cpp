// Starts a program and reports, when its first top-level window is mapped, the time since the
// start and the program's peak resident memory then, and its peak half a second later, once it
// has drawn the window (a toolkit may load its fonts only for the first drawing); the program is
// then ended.
// Usage: startup_probe PROGRAM [ARGUMENT...]   prints "MILLISECONDS VMHWM-KIB DRAWN-VMHWM-KIB"
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

long PeakResidentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_probe: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // Without a window manager, a program's top-level windows are the root's children.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const int fd = ConnectionNumber(display);
    double ms = -1;
    long peak = -1;
    while (ms < 0) {
        if (XPending(display) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval timeout{20, 0};
            if (select(fd + 1, &readable, nullptr, nullptr, &timeout) <= 0)
                break;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            peak = PeakResidentKib(pid);
        }
    }
    long drawn = -1;
    if (ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        drawn = PeakResidentKib(pid);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (ms < 0) {
        std::fprintf(stderr, "startup_probe: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.2f %ld %ld\n", ms, peak, drawn);
    return 0;
}
