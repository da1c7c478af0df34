// The comm stand-in: Win32's comm calls on Linux devices, through termios and the modem-line ioctls.
#include "platform/posix/comm_posix.h"

#include "platform/posix/dcb_termios.h"
#include "platform/posix/find_in.h"
#include "platform/posix/device_name.h"
#include "platform/posix/holders.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One device opened through CreateFileA. termios holds most of a DCB; `settings` keeps the fields
// it has no place for (XonLim, fTXContinueOnXoff, the control-line modes...) as last written.
struct OpenDevice {
    HANDLE handle;
    int fd;
    bool tty;
    bool tty_exclusive;  // we set TIOCEXCL and take it back on close
    bool restore_hupcl;  // we turned HUPCL on; a clean close turns it off again
    DCB settings;
    COMMTIMEOUTS timeouts;
};

// What a freshly opened device reports for the fields termios does not hold.
DCB FreshSettings()
{
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;  // a Linux open raises DTR and RTS
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    return dcb;
}

// The devices this process opened. Handles are never file descriptors and are not reused soon,
// so a stale or foreign handle can only miss, never reach some other open file.
class DeviceTable {
public:
    HANDLE Add(int fd, bool tty, bool tty_exclusive, bool restore_hupcl)
    {
        HANDLE handle = reinterpret_cast<HANDLE>(next_);
        next_ += 4;
        devices_.push_back({handle, fd, tty, tty_exclusive, restore_hupcl, FreshSettings(), COMMTIMEOUTS{}});
        return handle;
    }

    OpenDevice* Find(HANDLE handle)
    {
        for (OpenDevice& device : devices_)
            if (device.handle == handle)
                return &device;
        return nullptr;
    }

    void Remove(const OpenDevice* device) { devices_.erase(devices_.begin() + (device - devices_.data())); }

private:
    std::vector<OpenDevice> devices_;
    std::uintptr_t next_ = 0x1000;
};

DeviceTable& Devices()
{
    static DeviceTable table;
    return table;
}

// --- Exclusivity at the end of the process ------------------------------------------------------
//
// flock goes with the process, but TIOCEXCL stays on a tty until its last descriptor closes, and a
// pty's master may outlive us: other users would get EBUSY. Windows gives a device back when the
// process ends, however it ends, so the descriptors we set TIOCEXCL on are kept where an exit
// handler and a signal handler can reach them (descriptor + 1, 0 for a free slot).
std::atomic<int> g_exclusive[8];

void GiveBackExclusivity()
{
    for (std::atomic<int>& slot : g_exclusive) {
        const int fd = slot.load() - 1;
        if (fd >= 0)
            ioctl(fd, TIOCNXCL);
    }
}

// Only system calls, then the signal's own default action.
extern "C" void GiveBackAndDie(int signal_number)
{
    GiveBackExclusivity();
    raise(signal_number);  // SA_RESETHAND restored the default, SA_NODEFER lets it through now
}

// Before the first exclusive open: at exit, and on the signals that end a program by default. A
// signal the program handles or ignores itself is left to it.
void InstallCleanUp()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(GiveBackExclusivity);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = GiveBackAndDie;
        sigemptyset(&cleanup.sa_mask);
        cleanup.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal_number, &cleanup, nullptr);
    }
}

void KeepExclusive(int fd)
{
    for (std::atomic<int>& slot : g_exclusive) {
        int free_slot = 0;
        if (slot.compare_exchange_strong(free_slot, fd + 1))
            return;
    }
}

void ForgetExclusive(int fd)
{
    for (std::atomic<int>& slot : g_exclusive) {
        int held = fd + 1;
        slot.compare_exchange_strong(held, 0);
    }
}

// While a device is held, its last close drops DTR and RTS (HUPCL), however the process ends: a
// program killed mid-press, or crashed, leaves the camera released, as Windows' serial driver
// drops both lines when the last handle of a port closes. Whether HUPCL was off before, so that a
// clean close can give the device back as it came (a program that relies on it being off).
bool HoldLinesDropOnLastClose(int fd, bool& was_off)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return false;
    was_off = (tio.c_cflag & HUPCL) == 0;
    if (!was_off)
        return true;
    tio.c_cflag |= HUPCL;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void GiveBackHupcl(int fd)
{
    termios tio;
    if (tcgetattr(fd, &tio) == 0 && (tio.c_cflag & HUPCL)) {
        tio.c_cflag &= ~HUPCL;
        tcsetattr(fd, TCSANOW, &tio);
    }
}

bool SameTermios(const termios& a, const termios& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Apply(int fd, const termios& before, const termios& after)
{
    return SameTermios(before, after) || tcsetattr(fd, TCSANOW, &after) == 0;
}

// Enable mode holds a line raised, disable mode holds it low; handshake leaves RTS to the driver.
bool SetControlLines(int fd, const DCB& dcb)
{
    int raise = 0;
    int drop = 0;
    (dcb.fDtrControl == DTR_CONTROL_ENABLE ? raise : drop) |= TIOCM_DTR;
    if (dcb.fRtsControl == RTS_CONTROL_ENABLE)
        raise |= TIOCM_RTS;
    else if (dcb.fRtsControl == RTS_CONTROL_DISABLE)
        drop |= TIOCM_RTS;

    for (auto [request, lines] : {std::pair<unsigned long, int>{TIOCMBIS, raise}, {TIOCMBIC, drop}}) {
        // A driver without modem lines (a pseudo-terminal) still takes the rest of the settings.
        if (lines && ioctl(fd, request, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
            return false;
    }
    return true;
}

// Reads are not part of the stand-in; termios gets the one read behaviour the program asks
// for, a read that returns at once with what has arrived, and otherwise blocking reads.
void ToReadTiming(const COMMTIMEOUTS& timeouts, termios& tio)
{
    const bool at_once = timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0 &&
                         timeouts.ReadTotalTimeoutConstant == 0;
    tio.c_cc[VMIN] = at_once ? 0 : 1;
    tio.c_cc[VTIME] = 0;
}

// --- Opening -------------------------------------------------------------------------------------

int OpenMode(DWORD access)
{
    switch (access & (GENERIC_READ | GENERIC_WRITE)) {
    case GENERIC_READ | GENERIC_WRITE:
        return O_RDWR;
    case GENERIC_READ:
        return O_RDONLY;
    case GENERIC_WRITE:
        return O_WRONLY;
    default:
        return -1;
    }
}

comm_posix::OpenFailure g_last_open_failure;

HANDLE Refused(comm_posix::OpenFailure::Reason reason, int error = 0)
{
    g_last_open_failure = {reason, error};
    return INVALID_HANDLE_VALUE;
}

}  // namespace

comm_posix::OpenFailure comm_posix::LastOpenFailure() { return g_last_open_failure; }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    using Failure = comm_posix::OpenFailure;
    const int mode = OpenMode(dwDesiredAccess);
    // Only plain synchronous opens of existing files; nothing here ever creates one.
    if (!lpFileName || !*lpFileName || mode < 0 || dwCreationDisposition != OPEN_EXISTING ||
        dwFlagsAndAttributes != 0 || hTemplateFile)
        return Refused(Failure::kRequest);

    const bool exclusive = dwShareMode == 0;
    const std::string path = comm_posix::DevicePath(lpFileName);
    struct stat node;
    if (stat(path.c_str(), &node) != 0)
        return Refused(Failure::kSystem, errno);
    // Our own terminal would be left raw at 9600, the shell we came from unusable: never ours.
    if (comm_posix::OwnTerminal(node))
        return Refused(Failure::kOwnTerminal);
    // No sharing means no other opener, as on Windows. Opening a tty raises DTR and RTS even when
    // the lock then refuses us, which would move the lines of a device another program has: look
    // for every kind of holder before opening.
    if (exclusive && comm_posix::HeldElsewhere(path.c_str(), node))
        return Refused(Failure::kHeldElsewhere);

    // From open() until OpenPort drops the lines both are up: the exit and signal handlers, a
    // process's one-time work, are installed before.
    if (exclusive)
        InstallCleanUp();

    // Non-blocking, so neither a modem line waiting for carrier nor a FIFO can hold the open.
    const int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refused(Failure::kSystem, errno);

    bool tty = true;
    bool ok = true;
    if (exclusive) {
        // The lock also closes the race with an opener who came after our look at the locks.
        ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (ok && ioctl(fd, TIOCEXCL) != 0) {
            tty = false;
            ok = errno == ENOTTY;
        }
    } else {
        tty = isatty(fd) != 0;
    }
    // Back to blocking I/O: F_SETFL with no flags clears O_NONBLOCK, the only status flag set.
    ok = ok && fcntl(fd, F_SETFL, 0) == 0;
    if (!ok) {
        const int error = errno;
        close(fd);
        return Refused(Failure::kSystem, error);
    }
    bool hupcl_was_off = false;
    if (tty && !HoldLinesDropOnLastClose(fd, hupcl_was_off)) {
        const int error = errno;
        close(fd);
        return Refused(Failure::kSystem, error);
    }
    if (exclusive && tty)
        KeepExclusive(fd);
    g_last_open_failure = {};
    return Devices().Add(fd, tty, exclusive && tty, tty && hupcl_was_off);
}

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    OpenDevice* device = Devices().Find(hFile);
    termios tio;
    if (!device || !lpDCB || tcgetattr(device->fd, &tio) != 0)
        return FALSE;
    *lpDCB = comm_posix::TermiosToDcb(tio, device->settings);
    return TRUE;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    OpenDevice* device = Devices().Find(hFile);
    termios before;
    if (!device || !lpDCB || tcgetattr(device->fd, &before) != 0)
        return FALSE;
    termios after = before;
    if (!comm_posix::DcbToTermios(*lpDCB, after) || !Apply(device->fd, before, after) ||
        !SetControlLines(device->fd, *lpDCB))
        return FALSE;
    device->settings = *lpDCB;
    device->settings.DCBlength = sizeof(DCB);
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    OpenDevice* device = Devices().Find(hFile);
    if (!device || !device->tty || !lpCommTimeouts)
        return FALSE;
    *lpCommTimeouts = device->timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    OpenDevice* device = Devices().Find(hFile);
    termios before;
    if (!device || !lpCommTimeouts || tcgetattr(device->fd, &before) != 0)
        return FALSE;
    termios after = before;
    ToReadTiming(*lpCommTimeouts, after);
    if (!Apply(device->fd, before, after))
        return FALSE;
    device->timeouts = *lpCommTimeouts;
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc)
{
    struct LineCommand {
        DWORD function;
        unsigned long request;
        int line;
    };
    static constexpr LineCommand kLineCommands[] = {
        {SETRTS, TIOCMBIS, TIOCM_RTS},
        {CLRRTS, TIOCMBIC, TIOCM_RTS},
        {SETDTR, TIOCMBIS, TIOCM_DTR},
        {CLRDTR, TIOCMBIC, TIOCM_DTR},
    };
    OpenDevice* device = Devices().Find(hFile);
    const LineCommand* command = comm_posix::FindIn(kLineCommands, dwFunc, &LineCommand::function);
    if (!device || !command)
        return FALSE;
    int line = command->line;
    return ioctl(device->fd, command->request, &line) == 0;
}

BOOL CloseHandle(HANDLE hObject)
{
    OpenDevice* device = Devices().Find(hObject);
    if (!device)
        return FALSE;
    if (device->restore_hupcl)
        GiveBackHupcl(device->fd);
    // A pseudo-terminal outlives its slave's close and would keep refusing other openers.
    if (device->tty_exclusive) {
        ForgetExclusive(device->fd);
        ioctl(device->fd, TIOCNXCL);
    }
    close(device->fd);  // the descriptor is gone whatever close reports
    Devices().Remove(device);
    return TRUE;
}
