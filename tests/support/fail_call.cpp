// Preloaded into a program under test: makes one of the calls that follow a device's open() fail.
//
// BRISQUEL_FAIL_CALL names the call ("flock", "TIOCEXCL" for that ioctl, "F_SETFL" for that
// fcntl) and BRISQUEL_FAIL_PATH the file whose descriptors it fails on; every other call goes
// through. Each refusal is said on standard error, so a test can tell the step was reached.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether `call` is the one to fail on `fd`: asked for, and on the file asked for.
bool FailHere(const char* call, int fd)
{
    const char* wanted = std::getenv("BRISQUEL_FAIL_CALL");
    const char* path = std::getenv("BRISQUEL_FAIL_PATH");
    if (wanted == nullptr || path == nullptr || std::strcmp(wanted, call) != 0)
        return false;
    char link[32];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0)
        return false;
    target[length] = '\0';
    if (std::strcmp(target, path) != 0)
        return false;
    std::fprintf(stderr, "fail_call: %s refused on %s\n", call, path);
    return true;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// <fcntl.h> names a struct flock too; this stands in for the C library's call of that name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
extern "C" int flock(int fd, int operation)
{
    if (FailHere("flock", fd)) {
        errno = EWOULDBLOCK;
        return -1;
    }
#pragma GCC diagnostic pop
    static const auto next = Next<int (*)(int, int)>("flock");
    return next(fd, operation);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCEXCL && FailHere("TIOCEXCL", fd)) {
        errno = EIO;
        return -1;
    }
    static const auto next = Next<int (*)(int, unsigned long, void*)>("ioctl");
    return next(fd, request, argument);
}

extern "C" int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (command == F_SETFL && FailHere("F_SETFL", fd)) {
        errno = EINVAL;
        return -1;
    }
    static const auto next = Next<int (*)(int, int, void*)>("fcntl");
    return next(fd, command, argument);
}
