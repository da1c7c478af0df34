// A stand-in for modem-control lines on pseudo-terminals, which have none, preloaded into a program
// under test (LD_PRELOAD) where a pty must act as a serial port: the modem-line ioctls that the pty
// refuses keep an RTS and a DTR per terminal instead, and every change is appended to the file
// $BRISQUEL_MODEM_TRACE as "<CLOCK_BOOTTIME ns> RTS=<0|1> DTR=<0|1>". With $BRISQUEL_MODEM_FAIL_AFTER
// set to N, the line changes after the first N fail (EIO), as a driver that stops taking them
// would. Real serial devices, and anything when the trace is unset, go straight to the kernel.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

int g_lines = TIOCM_DTR | TIOCM_RTS;  // a tty's open raises both
long g_changes = 0;

void Trace()
{
    const char* path = std::getenv("BRISQUEL_MODEM_TRACE");
    if (!path)
        return;
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%lld RTS=%d DTR=%d\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                                     (g_lines & TIOCM_RTS) != 0, (g_lines & TIOCM_DTR) != 0);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(length));
        close(fd);
    }
}

bool Stands(int fd, unsigned long request)
{
    return std::getenv("BRISQUEL_MODEM_TRACE") && isatty(fd) &&
           (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    static const auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = real(fd, request, argument);
    if (result == 0 || (errno != ENOTTY && errno != EINVAL) || !Stands(fd, request))
        return result;
    int* bits = static_cast<int*>(argument);
    const char* fail_after = std::getenv("BRISQUEL_MODEM_FAIL_AFTER");
    if (request != TIOCMGET && fail_after && g_changes++ >= std::atol(fail_after)) {
        errno = EIO;
        return -1;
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
    Trace();
    errno = 0;
    return 0;
}
