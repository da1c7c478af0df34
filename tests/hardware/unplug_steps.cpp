// The guest side of the unplug tests: the port operations on a USB serial adapter that is pulled
// and plugged back in between them, step by step.
//
// Usage: unplug_steps PREFIX UNPLUG REPLUG. The adapter is the tty whose name starts with PREFIX
// (ttyUSB, ttyACM); UNPLUG and REPLUG are shell commands that remove it and bring a new one (the
// host's hot-plug over a control port, or the gadget's module). Each step prints
// "step ID NAME RESULT ERRNO FDS" and "span ID START END": RESULT TRUE, FALSE, - for operations
// that return nothing, or the device a re-plug brought; ERRNO what the line calls of a Press or
// Release left (- for none); FDS the descriptors the process holds beyond those it started with;
// START and END the step's bounds on the monotonic clock in microseconds. Steps are marked on the
// parallel port as line_steps marks them, so the emulator's trace cuts the same way.
#include "port/port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <dirent.h>
#include <signal.h>
#include <sys/io.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr unsigned short kMarkerPort = 0x378;  // LPT1's data register
constexpr int kWaitSeconds = 20;               // for a device to go or to come

int g_step = 0;
int g_base_fds = 0;
const char* g_prefix = "";

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

int OpenDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the listing's own
}

const char* ErrnoName(int error)
{
    if (!error)
        return "-";
    const char* name = strerrorname_np(error);
    return name ? name : "?";
}

// One step: marked, timed, run, reported. `action` returns its result text and may set `error`.
void Step(const char* name, const std::function<std::string(int& error)>& action)
{
    ++g_step;
    outb(static_cast<unsigned char>(g_step), kMarkerPort);
    int error = 0;
    const long long started = MonotonicMicroseconds();
    const std::string result = action(error);
    const long long ended = MonotonicMicroseconds();
    outb(0, kMarkerPort);
    std::printf("step %d %s %s %s %d\n", g_step, name, result.c_str(), ErrnoName(error),
                OpenDescriptors() - g_base_fds);
    std::printf("span %d %lld %lld\n", g_step, started, ended);
    std::fflush(stdout);
}

// The adapter's tty, "/dev/NAME", or "" while there is none.
std::string Adapter()
{
    std::string found;
    if (DIR* dir = opendir("/sys/class/tty")) {
        while (const dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, g_prefix, std::strlen(g_prefix)) == 0)
                found = std::string("/dev/") + entry->d_name;
        closedir(dir);
    }
    struct stat node;
    return !found.empty() && stat(found.c_str(), &node) == 0 ? found : std::string();
}

template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < kWaitSeconds * 20; ++i) {
        if (done())
            return true;
        usleep(50000);
    }
    return false;
}

std::string g_device;  // the adapter plugged in now

void Open(const char* step, const std::string* name)
{
    Step(step, [name](int&) { return std::string(OpenPort(name->c_str()) ? "TRUE" : "FALSE"); });
}

void Close(const char* step)
{
    Step(step, [](int&) { return std::string(ClosePort() ? "TRUE" : "FALSE"); });
}

void Lines(const char* step, BOOL (*operation)())
{
    Step(step, [operation](int& error) {
        errno = 0;
        operation();
        error = errno;
        return std::string("-");
    });
}

// Pulls the adapter: TRUE once its tty is gone.
void Unplug(const char* command)
{
    Step("unplug", [command](int&) {
        const std::string gone = g_device.substr(5);
        const bool ran = std::system(command) == 0;
        const bool vanished = WaitFor([&] {
            struct stat entry;
            return stat(("/sys/class/tty/" + gone).c_str(), &entry) != 0;
        });
        return std::string(ran && vanished ? "TRUE" : "FALSE");
    });
}

// Plugs a new adapter in: its device name once its tty is there.
void Replug(const char* command)
{
    Step("replug", [command](int&) {
        const bool ran = std::system(command) == 0;
        std::string device;
        const bool came = WaitFor([&] { return !(device = Adapter()).empty(); });
        if (!ran || !came)
            return std::string("FALSE");
        g_device = device;
        return device;
    });
}

// The new adapter works: open, press, release, close.
void UseNew(const char* open_step)
{
    Open(open_step, &g_device);
    Lines("press-new", PressLines);
    Lines("release-new", ReleaseLines);
    Close("close-new");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: unplug_steps PREFIX UNPLUG REPLUG\n");
        return 2;
    }
    g_prefix = argv[1];
    const char* unplug = argv[2];
    const char* replug = argv[3];
    if (ioperm(kMarkerPort, 1, 1) != 0) {
        std::perror("ioperm");
        return 3;
    }
    g_device = Adapter();
    if (g_device.empty()) {
        std::printf("no %s adapter\n", g_prefix);
        return 3;
    }
    g_base_fds = OpenDescriptors();
    std::string old_name;

    // Pulled while pressed; Close Port, then the same name, then the new adapter.
    std::printf("case pressed\n");
    Open("open", &g_device);
    Lines("press", PressLines);
    old_name = g_device;
    Unplug(unplug);
    Lines("release-unplugged", ReleaseLines);
    Lines("press-unplugged", PressLines);
    Close("close-unplugged");
    Open("open-same", &old_name);
    Replug(replug);
    UseNew("open-new");

    // Pulled while open and not pressed; without Close Port the dialog opens the same name.
    std::printf("case idle-same\n");
    Open("open", &g_device);
    old_name = g_device;
    Unplug(unplug);
    Open("open-same-held", &old_name);
    Close("close-after");
    Replug(replug);
    UseNew("open-new");

    // Pulled while open; the new adapter comes while the dead one is still held, and the dialog
    // opens its name without Close Port.
    std::printf("case idle-new\n");
    Open("open", &g_device);
    Unplug(unplug);
    Replug(replug);
    UseNew("open-new-held");

    // The program ends after the unplug, still holding the pressed, dead adapter.
    std::printf("case ending\n");
    int go[2];
    int ready[2];
    if (pipe(go) != 0 || pipe(ready) != 0)
        return 3;
    pid_t child = 0;
    Step("child-open-press", [&](int&) {
        child = fork();
        if (child == 0) {
            close(go[1]);
            close(ready[0]);
            const char opened = OpenPort(g_device.c_str()) ? 'y' : 'n';
            PressLines();
            if (write(ready[1], &opened, 1) != 1)
                _exit(4);
            char any;
            if (read(go[0], &any, 1) < 0)  // returns 0 once the parent closes its end: go
                _exit(5);
            std::exit(0);  // the program's own end: exit handlers run, the handle still held
        }
        close(go[0]);
        close(ready[1]);
        char opened = 'n';
        const bool answered = read(ready[0], &opened, 1) == 1;
        close(ready[0]);
        return std::string(answered && opened == 'y' ? "TRUE" : "FALSE");
    });
    Unplug(unplug);
    Step("child-end", [&](int&) {
        close(go[1]);  // the child's read returns: it ends
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::string("hang");
        }
        if (WIFSIGNALED(status))
            return "signal" + std::to_string(WTERMSIG(status));
        return "exit" + std::to_string(WEXITSTATUS(status));
    });
    Replug(replug);
    UseNew("open-new");

    std::printf("steps done\n");
    return 0;
}
