/* A stand-in for modem-control lines on pseudo-terminals, which have none, preloaded into a program
 * under test (LD_PRELOAD) where a pty must act as a serial port: the modem-line ioctls that the pty
 * refuses keep an RTS and a DTR for the process instead, and every change is appended to the file
 * $BRISQUEL_MODEM_TRACE as "<CLOCK_BOOTTIME ns> RTS=<0|1> DTR=<0|1>". With $BRISQUEL_MODEM_FAIL_AFTER
 * set to N, the line changes after the first N fail (EIO), as a driver that stops taking them
 * would; with $BRISQUEL_MODEM_SLOW_NS set, each change takes that long before it is made, as a USB
 * adapter's control transfer does. Real serial devices, and anything when the trace is unset, go
 * straight to the kernel.
 * (Wine's comm code binds its ioctl calls past a preload, so under Wine a pty stays without lines.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

typedef int (*IoctlFunction)(int, unsigned long, ...);

static int g_lines = TIOCM_DTR | TIOCM_RTS; /* a tty's open raises both */
static long g_changes = 0;

static void Trace(const char* path)
{
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    char line[96];
    const int length =
        snprintf(line, sizeof line, "%lld RTS=%d DTR=%d\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                 (g_lines & TIOCM_RTS) != 0, (g_lines & TIOCM_DTR) != 0);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write(fd, line, (size_t)length) != length) {
            /* a short trace shows as a missing change */
        }
        close(fd);
    }
}

static int Stands(int fd, unsigned long request)
{
    return getenv("BRISQUEL_MODEM_TRACE") && isatty(fd) &&
           (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET);
}

int ioctl(int fd, unsigned long request, ...)
{
    static IoctlFunction real;
    if (!real) {
        /* dlsym's object pointer as the function it is, the way POSIX allows it */
        void* found = dlsym(RTLD_NEXT, "ioctl");
        memcpy(&real, &found, sizeof real);
    }
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = real(fd, request, argument);
    if (result == 0 || (errno != ENOTTY && errno != EINVAL) || !Stands(fd, request))
        return result;
    int* bits = (int*)argument;
    const char* fail_after = getenv("BRISQUEL_MODEM_FAIL_AFTER");
    if (request != TIOCMGET && fail_after && g_changes++ >= atol(fail_after)) {
        errno = EIO;
        return -1;
    }
    const char* slow = getenv("BRISQUEL_MODEM_SLOW_NS");
    if (request != TIOCMGET && slow) {
        const long long ns = atoll(slow);
        const struct timespec pause = {(time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
        nanosleep(&pause, NULL);
    }
    switch (request) {
    case TIOCMGET:
        *bits = g_lines;
        return 0;
    case TIOCMBIS:
        g_lines |= *bits & (TIOCM_DTR | TIOCM_RTS);
        break;
    case TIOCMBIC:
        g_lines &= ~*bits;
        break;
    default:
        g_lines = *bits & (TIOCM_DTR | TIOCM_RTS);
        break;
    }
    Trace(getenv("BRISQUEL_MODEM_TRACE"));
    errno = 0;
    return 0;
}
