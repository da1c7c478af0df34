// Test fixtures on pseudo-terminals: a pty of the test's own, a scratch folder, a forked child, a
// watch for opens of a file, the count of the process's open descriptors.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace pty_test {

// A pseudo-terminal of the test's own; the master side reads and sets the slave's termios.
class Pty {
public:
    Pty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        else
            path_ = ptsname(master_);
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const char* path() const { return path_.c_str(); }
    int master() const { return master_; }

    termios Settings() const
    {
        termios tio{};
        EXPECT_EQ(tcgetattr(master_, &tio), 0) << std::strerror(errno);
        return tio;
    }
    void Set(const termios& tio) const { EXPECT_EQ(tcsetattr(master_, TCSANOW, &tio), 0); }

    // Bytes the slave side has written that wait to be read on the master.
    int PendingBytes() const
    {
        int pending = -1;
        EXPECT_EQ(ioctl(master_, FIONREAD, &pending), 0) << std::strerror(errno);
        return pending;
    }

    void CloseMaster()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

inline bool SameTermios(const termios& a, const termios& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A directory of the test's own for files, FIFOs and names that must not exist.
class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/brisquel-comm-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string operator/(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs `child` in a forked process; returns what it wrote to the pipe (an int).
template <typename Child>
inline int InChild(Child child)
{
    int result_pipe[2];
    if (pipe(result_pipe) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(result_pipe[0]);
        const int result = child();
        (void)!write(result_pipe[1], &result, sizeof result);
        _exit(0);
    }
    close(result_pipe[1]);
    int result = -1;
    (void)!read(result_pipe[0], &result, sizeof result);
    close(result_pipe[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

// Counts the opens of one file from the moment it is made: inotify sees every open(), and a
// stat or a look at /proc opens nothing.
class OpenWatch {
public:
    explicit OpenWatch(const char* path)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, path, IN_OPEN) < 0)
            ADD_FAILURE() << "no watch on " << path << ": " << std::strerror(errno);
    }
    ~OpenWatch() { close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens seen since the last call.
    int Opens() const
    {
        int opens = 0;
        alignas(inotify_event) char events[4096];
        ssize_t n;
        while ((n = read(fd_, events, sizeof events)) > 0)
            for (char* p = events; p < events + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return opens;
    }

private:
    int fd_ = -1;
};

// How many descriptors this process has open, for tests that must leave that number unchanged.
inline int OpenFdCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

}  // namespace pty_test
