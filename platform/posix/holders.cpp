// Who else has a device, and which devices are our own terminals: read from /proc, /sys and the
// UUCP lock folders, never by opening the device. Runs on every open, so it reads into buffers on
// the stack and allocates nothing.
#include "platform/posix/holders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace comm_posix {
namespace {

// Up to `size - 1` bytes of the file, zero-terminated; the count read, or -1.
ssize_t ReadText(const char* path, char* text, std::size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t filled = 0;
    ssize_t n;
    while (filled < size - 1 && (n = read(fd, text + filled, size - 1 - filled)) > 0)
        filled += static_cast<std::size_t>(n);
    close(fd);
    text[filled] = '\0';
    return static_cast<ssize_t>(filled);
}

// Whether the file holds `needle`, read in pieces that overlap by the needle's length.
bool FileContains(const char* path, const char* needle)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t length = std::strlen(needle);
    char buffer[8192];
    std::size_t kept = 0;
    bool found = false;
    ssize_t n;
    while (!found && (n = read(fd, buffer + kept, sizeof buffer - kept)) > 0) {
        const std::size_t size = kept + static_cast<std::size_t>(n);
        found = memmem(buffer, size, needle, length) != nullptr;
        kept = std::min(size, length - 1);
        std::memmove(buffer, buffer + size - kept, kept);
    }
    close(fd);
    return found;
}

// Calls `visit` with each name in the open directory `dir` (not "." and "..") until it returns true.
template <typename Visit>
bool AnyEntry(int dir, Visit visit)
{
    alignas(dirent64) char buffer[8192];
    ssize_t n;
    while ((n = getdents64(dir, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.' && visit(entry->d_name))
                return true;
        }
    }
    return false;
}

bool IsNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// A terminal by the kernel's own list of tty drivers and the device numbers each serves. Where the
// list cannot be read, every character device counts as one.
bool IsTerminal(const struct stat& node)
{
    if (!S_ISCHR(node.st_mode))
        return false;
    char text[16384];
    if (ReadText("/proc/tty/drivers", text, sizeof text) <= 0)
        return true;
    const unsigned device_major = major(node.st_rdev);
    const unsigned device_minor = minor(node.st_rdev);
    for (char* line = text; *line;) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        // "pty_slave            /dev/pts      136 0-1048575 pty:slave"
        unsigned driver_major, first, last;
        char range[32];
        if (std::sscanf(line, "%*s %*s %u %31s", &driver_major, range) == 2) {
            const int bounds = std::sscanf(range, "%u-%u", &first, &last);
            if (bounds == 1)
                last = first;
            if (bounds >= 1 && driver_major == device_major && device_minor >= first && device_minor <= last)
                return true;
        }
        line = end ? end + 1 : line + std::strlen(line);
    }
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    if (S_ISCHR(b.st_mode))
        return S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;  // any node of the same device
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a process other than this one has the device open, among those whose descriptors this
// process may see (another user's stay hidden unless we are root).
bool OpenInAnotherProcess(const struct stat& node, long* holder = nullptr)
{
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    const long self = static_cast<long>(getpid());
    const bool found = AnyEntry(proc, [&](const char* pid) {
        if (!IsNumber(pid) || std::atol(pid) == self)
            return false;
        if (holder)
            *holder = std::atol(pid);
        char fd_dir[NAME_MAX + 4];
        std::snprintf(fd_dir, sizeof fd_dir, "%s/fd", pid);
        const int fds = openat(proc, fd_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0)
            return false;  // gone, or not ours to look at
        const bool has = AnyEntry(fds, [&](const char* fd) {
            struct stat open_file;
            return fstatat(fds, fd, &open_file, 0) == 0 && SameFile(open_file, node);
        });
        close(fds);
        return has;
    });
    close(proc);
    return found;
}

// Whether any process holds a lock on the file: a line of /proc/locks names it by the device of
// its file system and its inode, as "MAJOR:MINOR:INODE" (major and minor in hex).
bool LockedByAnyone(const struct stat& node)
{
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(node.st_dev), minor(node.st_dev),
                  static_cast<unsigned long long>(node.st_ino));
    return FileContains("/proc/locks", id);
}

// A UUCP lock file holds its owner's process id, as text ("%10d\n") or, in the oldest form, as a
// 4-byte binary number. It is live while that process exists; a stale one is no lock.
bool LiveLockFile(const char* path, long* holder = nullptr)
{
    char text[64];
    const ssize_t size = ReadText(path, text, sizeof text);
    if (size <= 0)
        return false;
    long pid = 0;
    const bool binary = size == 4 && std::any_of(text, text + 4, [](char c) {
                            return !(c >= '0' && c <= '9') && c != ' ' && c != '\n';
                        });
    if (binary) {
        std::int32_t number;
        std::memcpy(&number, text, sizeof number);
        pid = number;
    } else {
        pid = std::strtol(text, nullptr, 10);
    }
    if (holder)
        *holder = pid;
    return pid > 0 && pid <= INT_MAX && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// LCK..<file name of the device>, the name tio, picocom, minicom and lockdev agree on, in each
// lock folder. A link (/dev/serial/by-id/...) is followed to the device it names.
bool LiveLockFileFor(const char* path, long* holder = nullptr, std::string* lock_path = nullptr)
{
    char resolved[PATH_MAX];
    const char* device = realpath(path, resolved) ? resolved : path;
    const char* slash = std::strrchr(device, '/');
    const char* name = slash ? slash + 1 : device;
    for (const std::string& dir : Places().lock_dirs) {
        char lock[PATH_MAX];
        if (std::snprintf(lock, sizeof lock, "%s/LCK..%s", dir.c_str(), name) < static_cast<int>(sizeof lock) &&
            LiveLockFile(lock, holder)) {
            if (lock_path)
                *lock_path = lock;
            return true;
        }
    }
    return false;
}

// The controlling terminal's device number, from the seventh field of /proc/self/stat; 0 for none.
dev_t ControllingTerminal()
{
    char text[1024];
    if (ReadText("/proc/self/stat", text, sizeof text) <= 0)
        return 0;
    const char* after_name = std::strrchr(text, ')');  // the command name may hold anything
    unsigned long tty = 0;
    if (!after_name || std::sscanf(after_name + 1, " %*c %*d %*d %*d %lu", &tty) != 1)
        return 0;
    // The kernel's encoding: minor bits 0-7, major bits 8-19, minor bits 8-19 at 20-31.
    return makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
}

// The device number a tty's /sys entry gives ("4:64"), or 0.
dev_t SysTtyDevice(const char* name)
{
    char path[PATH_MAX];
    char text[32];
    unsigned device_major, device_minor;
    if (std::snprintf(path, sizeof path, "%s/class/tty/%s/dev", Places().sys.c_str(), name) >=
            static_cast<int>(sizeof path) ||
        ReadText(path, text, sizeof text) <= 0 || std::sscanf(text, "%u:%u", &device_major, &device_minor) != 2)
        return 0;
    return makedev(device_major, device_minor);
}

// Whether the device is an active kernel console (/sys/class/tty/console/active: "tty0 ttyS0").
// tty0 is whichever virtual terminal is in front; its own entry says which.
bool ActiveConsole(dev_t device)
{
    char path[PATH_MAX];
    char names[512];
    std::snprintf(path, sizeof path, "%s/class/tty/console/active", Places().sys.c_str());
    if (ReadText(path, names, sizeof names) <= 0)
        return false;
    char* save = nullptr;
    for (char* name = strtok_r(names, " \n", &save); name; name = strtok_r(nullptr, " \n", &save)) {
        if (SysTtyDevice(name) == device)
            return true;
        char front[64];
        std::snprintf(path, sizeof path, "%s/class/tty/%s/active", Places().sys.c_str(), name);
        if (ReadText(path, front, sizeof front) > 0) {
            front[std::strcspn(front, " \n")] = '\0';
            if (SysTtyDevice(front) == device)
                return true;
        }
    }
    return false;
}

}  // namespace

SystemPlaces& Places()
{
    static SystemPlaces places;
    return places;
}

bool HeldElsewhere(const char* path, const struct stat& node)
{
    return LockedByAnyone(node) || LiveLockFileFor(path) || (IsTerminal(node) && OpenInAnotherProcess(node));
}

Holder FindHolder(const char* path, const struct stat& node)
{
    Holder holder;
    if (LockedByAnyone(node)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the process id comes before the file.
        char id[64];
        std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(node.st_dev), minor(node.st_dev),
                      static_cast<unsigned long long>(node.st_ino));
        if (FILE* locks = std::fopen("/proc/locks", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, locks)) {
                char* file = std::strstr(line, id);
                if (!file)
                    continue;
                *file = '\0';
                const char* pid = std::strrchr(line, ' ');
                holder.pid = pid ? std::max(0L, std::atol(pid + 1)) : 0;  // -1: an open file's own lock
                break;
            }
            std::fclose(locks);
        }
        holder.how = "holds a lock on it";
        return holder;
    }
    std::string lock_path;
    if (LiveLockFileFor(path, &holder.pid, &lock_path)) {
        holder.how = "lock file " + lock_path;
        return holder;
    }
    if (IsTerminal(node) && OpenInAnotherProcess(node, &holder.pid)) {
        holder.how = "has it open";
        return holder;
    }
    holder.pid = 0;
    return holder;
}

bool OwnTerminal(const struct stat& node)
{
    if (!S_ISCHR(node.st_mode))
        return false;
    const dev_t device = node.st_rdev;
    // /dev/tty is whatever the controlling terminal is; /dev/console is the console itself.
    if (device == makedev(5, 0) || device == makedev(5, 1))
        return true;
    const dev_t controlling = ControllingTerminal();
    if (controlling != 0 && controlling == device)
        return true;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat standard;
        if (fstat(fd, &standard) == 0 && S_ISCHR(standard.st_mode) && standard.st_rdev == device && isatty(fd))
            return true;
    }
    return ActiveConsole(device);
}

}  // namespace comm_posix
