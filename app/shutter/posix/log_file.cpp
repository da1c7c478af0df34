// Where --log may write on Linux: a regular file, a FIFO that has a reader, /dev/null, or the
// program's own standard output or error by any name (/dev/stdout, /dev/fd/2, the terminal it runs
// on); never another tty or device, whose open alone could raise a serial port's lines, and never
// the serial device itself.
#include "app/shutter/event_log.h"

#include "exposure/open_error.h"
#include "exposure/printable.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shutter {
namespace {

bool SameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// The node of the program's standard input, output or error: what it already has open.
bool OwnStream(const struct stat& node)
{
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && SameNode(node, stream) && node.st_rdev == stream.st_rdev)
            return true;
    }
    return false;
}

}  // namespace

std::string OpenLogFile(const std::string& path, const std::string& device, std::FILE*& file)
{
    struct stat node {};
    const bool exists = stat(path.c_str(), &node) == 0;
    if (!exists && errno != ENOENT)
        return std::strerror(errno);
    if (exists) {
        struct stat serial {};
        const std::string serial_path = exposure::DevicePath(device);
        if (stat(serial_path.c_str(), &serial) == 0 && SameNode(node, serial))
            return "is the serial device itself";
        if (S_ISDIR(node.st_mode))
            return std::strerror(EISDIR);
        if (S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode)) {
            struct stat null {};
            const bool is_null = stat("/dev/null", &null) == 0 && SameNode(node, null);
            if (!is_null && !OwnStream(node))
                return "is a device, not a file (a tty or serial device would take the log's bytes, and its open "
                       "can raise its lines)";
        }
    }
    // Never blocking: a FIFO without a reader says so (ENXIO) instead of waiting for one.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
    struct stat opened {};
    // What was opened is looked at again: the name may have changed between the two looks.
    if (fstat(fd, &opened) != 0 ||
        ((S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode)) && isatty(fd) && !OwnStream(opened))) {
        close(fd);
        return "is a device, not a file";
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(file = fdopen(fd, "a"))) {
        const int error = errno;
        close(fd);
        return std::strerror(error);
    }
    return {};
}

}  // namespace shutter
