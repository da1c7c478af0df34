// Who else has a device, and which devices are our own terminals: read from /proc, /sys and the
// UUCP lock folders, never by opening the device. Runs on every open, so texts are read into
// buffers on the stack; only the /proc/*/fd search starts threads, and ends them before it returns.
#include "platform/posix/holders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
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

// Calls `visit` with each name (not "." and "..") in `size` bytes of getdents64's records, until it
// returns true; whether it did.
template <typename Visit>
bool ForEachName(const char* records, ssize_t size, Visit visit)
{
    for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(records + at);
        at += entry->d_reclen;
        if (entry->d_name[0] != '.' && visit(entry->d_name))
            return true;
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

// The device's number among the descriptors of every process this one may look at (another user's
// stay hidden unless we are root), the /proc/*/fd search. It costs an fstatat for each descriptor
// on the machine, in which the kernel takes the holder's task lock three times, so it is spread
// over the idle cores this process may run on (once there are many processes or a large one), and
// what makes a process cheap to look at is used:
// - /proc/PID/fd's size is its count of descriptors, which lie mostly at the lowest numbers: those
//   numbers are looked at by name, and only what lies beyond the count is listed (listing a folder
//   adds about a fifth to looking at each of its entries);
// - a process with many descriptors is shared out in ranges, each read through the fd folder of
//   one of its threads that share its table (kcmp), a few search threads to a task at most, so
//   that they read more than they wait on its lock;
// - the first holder found ends the search on every thread.
class OpenFileSearch {
public:
    OpenFileSearch(const struct stat& node) : node_(node) {}
    ~OpenFileSearch()
    {
        for (Split& split : splits_)
            for (int dir : split.dirs)
                close(dir);
        if (proc_ >= 0)
            close(proc_);
    }
    OpenFileSearch(const OpenFileSearch&) = delete;
    OpenFileSearch& operator=(const OpenFileSearch&) = delete;

    // Whether another process has the device open; `holder` is then set to its id.
    bool Run(long* holder)
    {
        proc_ = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (proc_ < 0)
            return false;
        struct stat own;
        sized_ = fstatat(proc_, "self/fd", &own, 0) == 0 && own.st_size > 0;
        threads_ = Threads();
        listing_ = 1;
        Work(true);
        for (std::thread& helper : helpers_)
            helper.join();
        if (holder && found_)
            *holder = holder_;
        return found_;
    }

private:
    // A process shared out: its numbers up to its count in ranges of kRange, range r read through
    // dirs[r modulo their number] (the same folder each time, so its entries are made once), then
    // what lies beyond the count.
    struct Split {
        long pid;
        int count;
        std::vector<int> dirs;
        std::vector<int> next;  // for each folder, its next range
        std::vector<int> busy;  // for each folder, the threads reading through it
        bool beyond_taken = false;
    };
    // A thread's next piece of work: a range of a split's numbers, or what lies beyond (end -1).
    struct Piece {
        std::size_t split;
        std::size_t dir;
        int first;
        int end;
    };
    static constexpr int kRange = 512;
    static constexpr int kMaxThreads = 16;
    // More threads than this on one task's folder wait on its lock more than they read.
    static constexpr int kThreadsPerTask = 4;
    // Processes the caller looks at alone before it starts helpers.
    static constexpr int kProcessesAlone = 400;

    // The cores this process may run on, as many as the machine has idle now (its cores less the
    // tasks that can run, /proc/loadavg's fourth field, this one among them), up to kMaxThreads. On
    // a machine with no idle core, helpers only wait for each other: one taken off its core while
    // it holds the /proc listing or a range stalls the rest.
    static int Threads()
    {
        cpu_set_t cores;
        if (sched_getaffinity(0, sizeof cores, &cores) != 0)
            return 1;
        char load[128];
        int running = 1;
        if (ReadText(Places().loadavg.c_str(), load, sizeof load) <= 0 ||
            std::sscanf(load, "%*s %*s %*s %d/", &running) != 1)
            running = 1;
        const int idle = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - (running - 1);
        return std::clamp(std::min(CPU_COUNT(&cores), idle), 1, kMaxThreads);
    }

    // Helpers for the caller, once the search is worth them: a process to share out, or many
    // processes. A few hundred processes with a few thousand descriptors take the caller alone
    // about as long as starting threads would.
    void StartHelpers()
    {
        const int helpers = threads_ - 1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listing_ += helpers;
        }
        // Helpers take no signal: a handler the program installed runs on the thread it expects.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            for (int i = 0; i < helpers; ++i)
                helpers_.emplace_back([this] { Work(false); });
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(mutex_);
            listing_ -= helpers - static_cast<int>(helpers_.size());  // fewer threads, the same search
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    // One thread's part: batches of /proc while it lasts, then ranges of the processes shared out.
    void Work(bool caller)
    {
        alignas(dirent64) char batch[1024];
        bool listing = true;
        int looked_at = 0;
        while (!found_) {
            if (caller && helpers_.empty() && listing && threads_ > 1 && (looked_at >= kProcessesAlone || Splits()))
                StartHelpers();
            if (listing) {
                ssize_t n;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    n = getdents64(proc_, batch, sizeof batch);
                }
                if (n > 0) {
                    ForEachName(batch, n, [&](const char* name) {
                        if (IsNumber(name) && std::atol(name) != self_) {
                            LookAtProcess(std::atol(name));
                            ++looked_at;
                        }
                        return found_.load(std::memory_order_relaxed);
                    });
                    continue;
                }
                listing = false;
                std::lock_guard<std::mutex> lock(mutex_);
                --listing_;
                changed_.notify_all();
            }
            Piece piece{};
            int dir;
            long pid;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                int taken = 0;
                changed_.wait(lock, [&] {
                    taken = found_ ? -1 : Take(&piece);
                    return taken == 1 || (taken == -1 && (found_ || listing_ == 0));
                });
                if (taken != 1)
                    return;
                dir = splits_[piece.split].dirs[piece.dir];
                pid = splits_[piece.split].pid;
            }
            if (piece.end >= 0)
                LookAtNumbers(pid, dir, piece.first, piece.end);
            else
                LookBeyond(pid, dir, piece.first);
            std::lock_guard<std::mutex> lock(mutex_);
            if (piece.end >= 0)
                --splits_[piece.split].busy[piece.dir];
            changed_.notify_all();
        }
    }

    bool Splits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !splits_.empty();
    }

    // Under the lock: the next piece of a process shared out. 1 when one was taken, 0 when none is
    // free now, -1 when none is left.
    int Take(Piece* piece)
    {
        bool left = false;
        for (std::size_t s = 0; s < splits_.size(); ++s) {
            Split& split = splits_[s];
            const int ranges = (split.count + kRange - 1) / kRange;
            for (std::size_t d = 0; d < split.dirs.size(); ++d) {
                if (split.next[d] >= ranges)
                    continue;
                left = true;
                if (split.busy[d] >= kThreadsPerTask)
                    continue;
                const int range = split.next[d];
                split.next[d] += static_cast<int>(split.dirs.size());
                ++split.busy[d];
                *piece = {s, d, range * kRange, std::min(split.count, (range + 1) * kRange)};
                return 1;
            }
            if (!split.beyond_taken) {
                split.beyond_taken = true;
                *piece = {s, 0, split.count, -1};
                return 1;
            }
        }
        return left ? 0 : -1;
    }

    void LookAtProcess(long pid)
    {
        char path[64];
        std::snprintf(path, sizeof path, "%ld/fd", pid);
        const int fds = openat(proc_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0)
            return;  // gone, or not ours to look at
        struct stat folder;
        const int count = fstat(fds, &folder) == 0 && sized_ ? static_cast<int>(folder.st_size) : 0;
        if (count > kRange) {
            Split split{pid, count, {fds}, {}, {}};
            if (threads_ > kThreadsPerTask)  // fewer read no faster through more folders
                AddThreadFolders(pid, &split.dirs);
            for (std::size_t d = 0; d < split.dirs.size(); ++d) {
                split.next.push_back(static_cast<int>(d));
                split.busy.push_back(0);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            splits_.push_back(std::move(split));
            changed_.notify_all();
            return;
        }
        // Every number below the count open: none lay beyond it when the count was taken.
        int open_files = 0;
        if (!LookAtNumbers(pid, fds, 0, count, &open_files) && !(sized_ && open_files == count))
            LookBeyond(pid, fds, count);
        close(fds);
    }

    // The fd folders of the process's other threads that share its table of descriptors, up to
    // one a thread of the search.
    void AddThreadFolders(long pid, std::vector<int>* dirs)
    {
        char path[64];
        std::snprintf(path, sizeof path, "%ld/task", pid);
        const int tasks = openat(proc_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            return;
        alignas(dirent64) char names[4096];
        const ssize_t n = getdents64(tasks, names, sizeof names);
        close(tasks);
        ForEachName(names, n, [&](const char* name) {
            const long tid = IsNumber(name) ? std::atol(name) : pid;
            if (tid != pid && syscall(SYS_kcmp, pid, tid, KCMP_FILES, 0, 0) == 0) {
                std::snprintf(path, sizeof path, "%ld/task/%ld/fd", pid, tid);
                const int fds = openat(proc_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fds >= 0)
                    dirs->push_back(fds);
            }
            return dirs->size() >= static_cast<std::size_t>(kMaxThreads);
        });
    }

    // Descriptors first to end - 1 of the folder, looked at by name; `open_files` counts those open.
    bool LookAtNumbers(long pid, int fds, int first, int end, int* open_files = nullptr)
    {
        char name[16];
        for (int fd = first; fd < end && !found_.load(std::memory_order_relaxed); ++fd) {
            std::snprintf(name, sizeof name, "%d", fd);
            struct stat open_file;
            if (fstatat(fds, name, &open_file, 0) != 0)
                continue;
            if (open_files)
                ++*open_files;
            if (SameFile(open_file, node_))
                return Found(pid);
        }
        return false;
    }

    // Descriptors from `first` on, as the folder lists them (its position is a descriptor number
    // plus two, for "." and ".."; names below `first` are passed over all the same).
    bool LookBeyond(long pid, int fds, int first)
    {
        if (lseek(fds, first + 2, SEEK_SET) < 0)
            lseek(fds, 0, SEEK_SET);
        alignas(dirent64) char names[4096];
        ssize_t n;
        while ((n = getdents64(fds, names, sizeof names)) > 0 && !found_.load(std::memory_order_relaxed))
            if (ForEachName(names, n, [&](const char* name) {
                    return IsNumber(name) && std::atol(name) >= first && Holds(fds, name);
                }))
                return Found(pid);
        return false;
    }

    bool Holds(int fds, const char* name) const
    {
        struct stat open_file;
        return fstatat(fds, name, &open_file, 0) == 0 && SameFile(open_file, node_);
    }

    bool Found(long pid)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!found_)
            holder_ = pid;
        found_ = true;
        changed_.notify_all();
        return true;
    }

    const struct stat& node_;
    const long self_ = static_cast<long>(getpid());
    int proc_ = -1;
    bool sized_ = false;  // whether an fd folder's size is its count (Linux 6.2 on)
    int threads_ = 1;     // the search's, the caller's among them
    std::atomic<bool> found_{false};
    long holder_ = 0;
    std::mutex mutex_;  // for what follows, and for reading /proc
    std::condition_variable changed_;
    int listing_ = 0;  // threads that have not yet seen the end of /proc
    std::vector<Split> splits_;
    std::vector<std::thread> helpers_;  // the caller's only
};

// Whether a process other than this one has the device open.
bool OpenInAnotherProcess(const struct stat& node, long* holder = nullptr) { return OpenFileSearch(node).Run(holder); }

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
