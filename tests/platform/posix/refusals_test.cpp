// Devices the open refuses without opening them: one another program has, in any of the ways
// programs hold a tty, and the process's own terminals. The pty's termios shows nothing changed;
// an inotify watch shows no open happened.
#include "platform/posix/holders.h"
#include "port/port.h"
#include "tests/platform/posix/pty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using pty_test::OpenWatch;
using pty_test::Pty;
using pty_test::SameTermios;
using pty_test::ScratchDir;

// A forked process that sets something up, says so, and keeps it until it is let go.
class Holder {
public:
    // `setup` runs in the child and returns whether it managed; `exec` (optional) replaces the
    // child after setup, with the ready pipe as its standard output and the release pipe as its
    // standard input: it writes one byte when ready and ends at the end of its input.
    explicit Holder(std::function<bool()> setup, std::function<void()> exec = nullptr)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            const bool ok = setup();
            if (exec) {
                dup2(ready[1], STDOUT_FILENO);
                dup2(release[0], STDIN_FILENO);
                exec();
                _exit(127);
            }
            (void)!write(ready[1], ok ? "y" : "n", 1);
            char c;
            (void)!read(release[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char ok = 0;
        ready_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~Holder() { LetGo(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

    void LetGo()
    {
        if (release_ >= 0)
            close(release_);
        release_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool ready_ = false;
};

class Refusals : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hPort = INVALID_HANDLE_VALUE;
        saved_ = comm_posix::Places();
        comm_posix::Places().lock_dirs = {scratch / "var-lock", scratch / "run-lock"};
        for (const std::string& dir : comm_posix::Places().lock_dirs)
            mkdir(dir.c_str(), 0755);
        // A pty the open would change visibly.
        termios tio = pty.Settings();
        cfsetospeed(&tio, B1200);
        tio.c_lflag |= ICANON | ECHO;
        tio.c_oflag |= OPOST;
        pty.Set(tio);
    }
    void TearDown() override
    {
        if (g_hPort != INVALID_HANDLE_VALUE)
            ClosePort();
        comm_posix::Places() = saved_;
    }

    std::string Name() const
    {
        const char* slash = std::strrchr(pty.path(), '/');
        return slash + 1;
    }

    // Opening is refused, and the device was neither opened nor changed.
    void ExpectRefusedUntouched(const char* name, const std::string& what)
    {
        const termios before = pty.Settings();
        OpenWatch watch(pty.path());
        EXPECT_EQ(OpenPort(name), FALSE) << what;
        EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE) << what;
        EXPECT_EQ(watch.Opens(), 0) << what << ": the device was opened";
        EXPECT_TRUE(SameTermios(pty.Settings(), before)) << what << ": its termios changed";
    }

    Pty pty;
    ScratchDir scratch;

private:
    comm_posix::SystemPlaces saved_;
};

// Opens the pty with no lock of any kind, as a program that just opens it does.
bool PlainOpen(const char* path) { return open(path, O_RDWR | O_NOCTTY | O_NONBLOCK) >= 0; }

void WriteLockFile(const std::string& path, const void* bytes, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes, size), static_cast<ssize_t>(size));
    close(fd);
}

void WriteTextLockFile(const std::string& path, long pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    WriteLockFile(path, text, std::strlen(text));
}

// Every way a program holds a tty: each refuses our open, none sees its settings or lines move,
// and once it lets go the device opens. A device may be named by a link to it, as under
// /dev/serial/by-id/: the holders know it by the device's own name.
TEST_F(Refusals, ADeviceAnotherProgramHasIsNeverOpened)
{
    const char* path = pty.path();
    const std::string by_id = scratch / "usb-FTDI_FT232R_USB_UART_A601B2CK-if00-port0";
    ASSERT_EQ(symlink(path, by_id.c_str()), 0);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Holder>()> hold;
        // Only root shows it: for anyone else the kernel itself refuses the open (EBUSY) while
        // TIOCEXCL is set, and on a pty it stays set after the holder lets go, until the master
        // closes, so the device does not open afterwards either.
        bool rootOnly = false;
        const char* name = nullptr;  // what our open is given; the pty's own path if null
    };
    const Case cases[] = {
        {"pyserial with its defaults (no lock)",
         [&] {
             return std::make_unique<Holder>([] { return true; },
                                             [&] {
                                                 // The full path as argv[0] too: Python finds its prefix (and Debian's pyserial)
                                                 // from it, not from whichever python3 comes first on PATH.
                                                 execl("/usr/bin/python3", "/usr/bin/python3", "-c",
                                                       "import serial, sys\n"
                                                       "port = serial.Serial(sys.argv[1], 9600)\n"
                                                       "sys.stdout.write('y'); sys.stdout.flush(); sys.stdin.read()\n",
                                                       path, static_cast<char*>(nullptr));
                                             });
         }},
        {"a plain open, no lock", [&] { return std::make_unique<Holder>([&] { return PlainOpen(path); }); }},
        {"TIOCEXCL only (which does not stop root)",
         [&] {
             return std::make_unique<Holder>([&] {
                 const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
                 return fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
             });
         },
         true},
        {"flock only",
         [&] {
             return std::make_unique<Holder>([&] {
                 const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
                 return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
             });
         }},
        {"a UUCP lock file in /var/lock, device not yet open",
         [&] {
             auto holder = std::make_unique<Holder>([] { return true; });
             WriteTextLockFile(comm_posix::Places().lock_dirs[0] + "/LCK.." + Name(), holder->pid());
             return holder;
         }},
        {"a UUCP lock file in /run/lock",
         [&] {
             auto holder = std::make_unique<Holder>([] { return true; });
             WriteTextLockFile(comm_posix::Places().lock_dirs[1] + "/LCK.." + Name(), holder->pid());
             return holder;
         }},
        {"a binary UUCP lock file",
         [&] {
             auto holder = std::make_unique<Holder>([] { return true; });
             const std::int32_t pid = holder->pid();
             WriteLockFile(comm_posix::Places().lock_dirs[0] + "/LCK.." + Name(), &pid, sizeof pid);
             return holder;
         }},
        {"a UUCP lock file, the device opened through a by-id link",
         [&] {
             auto holder = std::make_unique<Holder>([] { return true; });
             WriteTextLockFile(comm_posix::Places().lock_dirs[0] + "/LCK.." + Name(), holder->pid());
             return holder;
         },
         false, by_id.c_str()},
    };
    for (const Case& c : cases) {
        if (c.rootOnly && geteuid() != 0) {
            std::printf("not run (needs root): %s\n", c.what);
            continue;
        }
        const char* name = c.name ? c.name : path;
        std::unique_ptr<Holder> holder = c.hold();
        ASSERT_TRUE(holder->ready()) << c.what;
        ExpectRefusedUntouched(name, c.what);
        holder->LetGo();
        EXPECT_EQ(OpenPort(name), TRUE) << c.what << ": refused after the holder let go";
        ClosePort();
        for (const std::string& dir : comm_posix::Places().lock_dirs)
            unlink((dir + "/LCK.." + Name()).c_str());
    }
}

// Lock files that hold nothing: a dead owner, no owner, another device.
TEST_F(Refusals, StaleOrForeignLockFilesDoNotRefuse)
{
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string lock = comm_posix::Places().lock_dirs[0] + "/LCK.." + Name();
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"its process has ended", [&] { WriteTextLockFile(lock, dead); }},
        {"empty", [&] { WriteLockFile(lock, "", 0); }},
        {"no number in it", [&] { WriteLockFile(lock, "locked\n", 7); }},
        {"process id 0", [&] { WriteTextLockFile(lock, 0); }},
        {"another device's, with a live process",
         [&] { WriteTextLockFile(comm_posix::Places().lock_dirs[0] + "/LCK..ttyS9999", getpid()); }},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(OpenPort(pty.path()), TRUE) << c.what;
        ClosePort();
        unlink(lock.c_str());
    }
}

// Standard input, output or error on the pty, or the pty as controlling terminal: a child that
// has it so tries to open it, and the pty stays as it was, unopened.
TEST_F(Refusals, OurOwnTerminalsAreNeverOpened)
{
    const char* path = pty.path();
    struct Case {
        const char* what;
        int standard_fd;   // made the pty, or -1
        bool controlling;  // the pty becomes the child's controlling terminal
        const char* name;  // what the child opens
    };
    const Case cases[] = {
        {"standard input", STDIN_FILENO, false, path},
        {"standard output", STDOUT_FILENO, false, path},
        {"standard error", STDERR_FILENO, false, path},
        {"the controlling terminal, by its name", -1, true, path},
        {"the controlling terminal, as /dev/tty", -1, true, "/dev/tty"},
    };
    for (const Case& c : cases) {
        int go[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        if (child == 0) {
            char ok = 'y';
            if (c.controlling) {
                // The first tty a session leader opens without O_NOCTTY becomes its terminal; it
                // stays so once the descriptor is closed.
                const int fd = setsid() < 0 ? -1 : open(path, O_RDWR);
                const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
                ok = fd >= 0 && tty >= 0 ? 'y' : 'n';
                close(fd);
                close(tty);
            } else {
                const int fd = open(path, O_RDWR | O_NOCTTY);
                ok = fd >= 0 && dup2(fd, c.standard_fd) == c.standard_fd ? 'y' : 'n';
                close(fd);
            }
            (void)!write(done[1], &ok, 1);
            char c2;
            (void)!read(go[0], &c2, 1);
            const char result = OpenPort(c.name) == FALSE && g_hPort == INVALID_HANDLE_VALUE ? 'r' : 'o';
            (void)!write(done[1], &result, 1);
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(done[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y') << c.what << ": the child could not set itself up";
        const termios before = pty.Settings();
        {
            OpenWatch watch(path);
            (void)!write(go[1], "x", 1);
            char result = 0;
            EXPECT_EQ(read(done[0], &result, 1), 1);
            EXPECT_EQ(result, 'r') << c.what << ": opened";
            EXPECT_EQ(watch.Opens(), 0) << c.what << ": the device was opened";
        }
        EXPECT_TRUE(SameTermios(pty.Settings(), before)) << c.what << ": its termios changed";
        waitpid(child, nullptr, 0);
        for (int fd : {go[0], go[1], done[0], done[1]})
            close(fd);
    }
}

// An active kernel console (as /sys/class/tty/console/active names it, and tty0 for the virtual
// terminal in front) is refused; a console that is not active is not.
TEST_F(Refusals, AnActiveKernelConsoleIsNeverOpened)
{
    struct stat node;
    ASSERT_EQ(stat(pty.path(), &node), 0);
    char number[32];
    std::snprintf(number, sizeof number, "%u:%u\n", major(node.st_rdev), minor(node.st_rdev));
    const std::string sys = scratch / "sys";
    const auto write_file = [&](const std::string& relative, const std::string& text) {
        const std::string file = sys + "/" + relative;
        std::system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str());
        WriteLockFile(file, text.data(), text.size());
    };
    struct Case {
        const char* what;
        const char* active;  // class/tty/console/active
        const char* front;   // class/tty/tty0/active, or null
        bool refused;
    };
    const Case cases[] = {
        {"the only console", "ttyFAKE0\n", nullptr, true},
        {"the second of two", "tty0 ttyFAKE0\n", "tty1\n", true},
        {"the virtual terminal in front, named as tty0", "ttyS77 tty0\n", "ttyFAKE0\n", true},
        {"not among the consoles", "tty0 ttyS77\n", "tty1\n", false},
    };
    comm_posix::Places().sys = sys;
    for (const Case& c : cases) {
        std::system(("rm -rf '" + sys + "'").c_str());
        write_file("class/tty/ttyFAKE0/dev", number);
        write_file("class/tty/tty0/dev", "4:0\n");
        write_file("class/tty/tty1/dev", "4:1\n");
        write_file("class/tty/ttyS77/dev", "4:141\n");
        write_file("class/tty/console/active", c.active);
        if (c.front)
            write_file("class/tty/tty0/active", c.front);
        if (c.refused) {
            ExpectRefusedUntouched(pty.path(), c.what);
        } else {
            EXPECT_EQ(OpenPort(pty.path()), TRUE) << c.what;
            ClosePort();
        }
    }
}

// Holder files as long as the buffers they are read into, or longer (a lock file padded out, a
// console list with many names): read cut to the buffer, terminated inside it (the sanitizing build
// sees any byte written past it), and what the front of each says still refuses the device.
TEST_F(Refusals, HolderFilesAtAndPastTheirBuffersLengthAreReadInsideThem)
{
    struct stat node;
    ASSERT_EQ(stat(pty.path(), &node), 0);
    const std::string device = std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
    const std::string sys = scratch / "sys";
    const std::string lock = comm_posix::Places().lock_dirs[0] + "/LCK.." + Name();
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(getpid()));
    // `text` padded with `pad` to `length` bytes.
    const auto padded = [](std::string text, std::size_t length, char pad) {
        text.resize(std::max(length, text.size()), pad);
        return text;
    };
    const auto write_file = [&](const std::string& file, const std::string& text) {
        std::system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str());
        WriteLockFile(file, text.data(), text.size());
    };
    struct Case {
        const char* what;
        std::size_t buffer;  // the reader's buffer for it
        std::function<void(std::size_t length)> write;
    };
    const Case cases[] = {
        {"a UUCP lock file", 64, [&](std::size_t length) { write_file(lock, padded(pid, length, ' ')); }},
        {"the list of active consoles", 512,
         [&](std::size_t length) {
             write_file(sys + "/class/tty/ttyFAKE0/dev", device + "\n");
             write_file(sys + "/class/tty/console/active", padded("ttyFAKE0", length, ' '));
         }},
        {"a console's device number", 32,
         [&](std::size_t length) {
             write_file(sys + "/class/tty/ttyFAKE0/dev", padded(device + "\n", length, '\n'));
             write_file(sys + "/class/tty/console/active", "ttyFAKE0\n");
         }},
        {"the virtual terminal in front", 64,
         [&](std::size_t length) {
             write_file(sys + "/class/tty/ttyFAKE0/dev", device + "\n");
             write_file(sys + "/class/tty/tty0/dev", "4:0\n");
             write_file(sys + "/class/tty/tty0/active", padded("ttyFAKE0", length, ' '));
             write_file(sys + "/class/tty/console/active", "tty0\n");
         }},
    };
    comm_posix::Places().sys = sys;
    for (const Case& c : cases) {
        for (std::size_t length : {c.buffer - 1, c.buffer, c.buffer + 1, 4 * c.buffer}) {
            std::system(("rm -rf '" + sys + "'").c_str());
            unlink(lock.c_str());
            c.write(length);
            ExpectRefusedUntouched(pty.path(), std::string(c.what) + " of " + std::to_string(length) + " bytes");
        }
    }
    unlink(lock.c_str());
}

TEST(OwnTerminal, DevTtyAndDevConsoleAreAlwaysOurs)
{
    for (const char* name : {"/dev/tty", "/dev/console"}) {
        struct stat node;
        if (stat(name, &node) != 0)
            continue;
        EXPECT_TRUE(comm_posix::OwnTerminal(node)) << name;
        EXPECT_EQ(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << name;
    }
}

}  // namespace
