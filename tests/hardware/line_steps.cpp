// The guest side of the hardware tests: the port operations on one serial device, step by step.
//
// Usage: line_steps DEVICE [ALIAS [MISSING]]. Runs the cases below on DEVICE (ALIAS, another name
// of the same device, gets an open and a close of its own; MISSING names a device that is not
// there) and prints one line a step, "step ID NAME RESULT", with
// RESULT TRUE, FALSE or - for the operations that return nothing. Each step is bracketed on the
// machine's parallel port: its id is written to the data register before the step and 0 after
// it, so the host reads from the emulator's trace which line change belongs to which step. That
// port is no serial line and no driver touches it, so markers and lines cannot be mixed up.
// After each step a line "span ID START END" gives its bounds on the guest's monotonic clock in
// microseconds, for devices whose requests are read inside the guest (usbmon stamps that clock).
#include "port/port.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr unsigned short kMarkerPort = 0x378;  // LPT1's data register

int g_step = 0;

void Mark(int value) { outb(static_cast<unsigned char>(value), kMarkerPort); }

long long MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

const char* Text(BOOL result) { return result ? "TRUE" : "FALSE"; }

// One step: marked, run, reported. `action` returns its result text.
void Step(const char* name, const std::function<std::string()>& action)
{
    ++g_step;
    Mark(g_step);
    const long long started = MonotonicMicroseconds();
    const std::string result = action();
    const long long ended = MonotonicMicroseconds();
    Mark(0);
    std::printf("step %d %s %s\n", g_step, name, result.c_str());
    std::printf("span %d %lld %lld\n", g_step, started, ended);
    std::fflush(stdout);
}

void Open(const char* step, const char* name)
{
    Step(step, [name] { return Text(OpenPort(name)); });
}

void Close(const char* step)
{
    Step(step, [] { return Text(ClosePort()); });
}

void Press(const char* step)
{
    Step(step, [] {
        PressLines();
        return std::string("-");
    });
}

void Release(const char* step)
{
    Step(step, [] {
        ReleaseLines();
        return std::string("-");
    });
}

void DropLines(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
}

// Another program holding the device the way a careful one does: opened, locked, lines dropped.
// It holds it until it is killed.
// A process of its own that runs `set_up`, says whether it worked, then waits to be killed; its
// pid, or 0 when `set_up` failed.
pid_t StartWaiter(const std::function<bool()>& set_up)
{
    int ready[2];
    if (pipe(ready) != 0)
        std::exit(3);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const char answer = set_up() ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char answer = 'n';
    const bool ready_now = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    if (ready_now)
        return pid;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
}

pid_t StartHolder(const char* device)
{
    const pid_t pid = StartWaiter([device] {
        const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (held)
            DropLines(fd);
        return held;
    });
    if (pid == 0) {
        std::printf("holder could not hold %s\n", device);
        std::exit(3);
    }
    return pid;
}

void StopHolder(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The device as another terminal program may leave it: start and stop characters disabled,
// HUPCL off, both lines low.
bool LeaveAsTerminalProgram(const char* device)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return false;
    tio.c_cc[VSTART] = _POSIX_VDISABLE;
    tio.c_cc[VSTOP] = _POSIX_VDISABLE;
    tio.c_cflag &= ~HUPCL;
    const bool ok = tcsetattr(fd, TCSANOW, &tio) == 0;
    DropLines(fd);
    close(fd);
    return ok;
}

// The driver's own defaults back (HUPCL on), lines low, as after the machine's start.
bool Restore(const char* device)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return false;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    tio.c_cflag |= HUPCL;
    const bool ok = tcsetattr(fd, TCSANOW, &tio) == 0;
    close(fd);
    return ok;
}

// The dialog's Open Port and Press in a process of their own, which is then killed (SIGKILL, as a
// crash or the OOM killer would end it) with the port held and pressed.
void KilledAfterPress(const char* device)
{
    const pid_t pid = StartWaiter([device] { return OpenPort(device) && PressLines(); });
    if (pid == 0) {
        std::printf("the killed program could not press %s\n", device);
        return;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: line_steps DEVICE [ALIAS [MISSING]]\n");
        return 2;
    }
    const char* device = argv[1];
    if (ioperm(kMarkerPort, 1, 1) != 0) {
        std::perror("ioperm");
        return 3;
    }

    // Open, press twice, release, press, close between a press and a release.
    Open("open", device);
    Press("press");
    Press("press-again");
    Release("release");
    Press("press-before-close");
    Close("close");

    // Nothing held.
    Press("press-empty");
    Release("release-empty");
    Close("close-empty");

    if (argc >= 3) {
        Open("open-alias", argv[2]);
        Close("close-alias");
    }
    if (argc >= 4)
        Open("open-missing", argv[3]);

    // Held by another process.
    pid_t holder = 0;
    Step("setup-holder", [&] {
        holder = StartHolder(device);
        return std::string("-");
    });
    Open("open-held", device);
    Press("press-held");
    Step("teardown-holder", [&] {
        StopHolder(holder);
        return std::string("-");
    });

    // Left the way a terminal program may leave it.
    Step("setup-terminal", [&] { return std::string(LeaveAsTerminalProgram(device) ? "TRUE" : "FALSE"); });
    Open("open-terminal", device);
    Press("press-terminal");
    Close("close-terminal");
    Step("teardown-terminal", [&] { return std::string(Restore(device) ? "TRUE" : "FALSE"); });

    // Killed mid-press, with HUPCL cleared beforehand as a terminal program may leave it.
    Step("setup-killed", [&] { return std::string(LeaveAsTerminalProgram(device) ? "TRUE" : "FALSE"); });
    Step("killed-after-press", [&] {
        KilledAfterPress(device);
        return std::string("-");
    });
    Step("teardown-killed", [&] { return std::string(Restore(device) ? "TRUE" : "FALSE"); });

    std::printf("steps done\n");
    return 0;
}
