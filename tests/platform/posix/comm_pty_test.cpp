// The Linux comm stand-in on real pseudo-terminals, read back from the master side.
#include "platform/posix/dcb_termios.h"
#include "platform/posix/device_name.h"
#include "port/port.h"
#include "tests/platform/posix/pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using pty_test::InChild;
using pty_test::OpenFdCount;
using pty_test::OpenWatch;
using pty_test::Pty;
using pty_test::SameTermios;
using pty_test::ScratchDir;

// A termios far from 9600 8N1 raw, so every setting the open makes shows.
termios Cooked(termios tio)
{
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    // CSIZE is a mask of several bits, so it is cleared before CS7 goes in; or-ing alone could
    // leave a mixture of two sizes. CLOCAL is cleared because the open is expected to set it.
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | CLOCAL)) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    tio.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP | BRKINT;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    // Both differ from the 0 that the open must leave in them.
    tio.c_cc[VMIN] = 5;
    tio.c_cc[VTIME] = 7;
    return tio;
}

class CommPty : public ::testing::Test {
protected:
    // The slot is global to the process, so each test starts from an empty one.
    void SetUp() override { g_hPort = INVALID_HANDLE_VALUE; }
    void TearDown() override
    {
        // Closes what a test left open, also after a failed ASSERT. The pty member is destroyed
        // only after this, so the port is closed while its device still exists.
        if (g_hPort != INVALID_HANDLE_VALUE)
            ClosePort();
    }
    Pty pty;
};

TEST_F(CommPty, OpenPortLeaves9600EightNoneOneRawWithNoFlowControl)
{
    pty.Set(Cooked(pty.Settings()));
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    const termios tio = pty.Settings();

    struct Check {
        const char* what;
        bool holds;
    };
    // Fields of several bits are compared with ==, since a plain non-zero test would accept CS6
    // for CS8, or CLOCAL without CREAD.
    const Check checks[] = {
        {"input speed 9600", cfgetispeed(&tio) == B9600},
        {"output speed 9600", cfgetospeed(&tio) == B9600},
        {"8 data bits", (tio.c_cflag & CSIZE) == CS8},
        {"no parity", !(tio.c_cflag & PARENB)},
        {"one stop bit", !(tio.c_cflag & CSTOPB)},
        {"no hardware flow control", !(tio.c_cflag & CRTSCTS)},
        {"no software flow control", !(tio.c_iflag & (IXON | IXOFF | IXANY))},
        {"modem lines ignored, receiver on", (tio.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD)},
        {"no input translation", !(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK))},
        {"no output processing", !(tio.c_oflag & (OPOST | ONLCR))},
        {"no canonical mode, echo or signals", !(tio.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN))},
        {"reads return at once (VMIN 0)", tio.c_cc[VMIN] == 0},
        {"reads return at once (VTIME 0)", tio.c_cc[VTIME] == 0},
    };
    for (const Check& check : checks)
        EXPECT_TRUE(check.holds) << check.what;
}

// From a port with every bit set that the raw 9600 8N1 setting must clear, the whole termios after
// Open Port is the one before with exactly those bits cleared and the setting's own made: no bit
// another program left behind survives, and nothing else moves.
TEST_F(CommPty, OpenPortClearsEveryBitItMustAndChangesNothingElse)
{
    struct Flags {
        const char* field;
        tcflag_t termios::*member;
        tcflag_t clear;  // set beforehand, clear afterwards
        tcflag_t set;    // clear beforehand, set afterwards
    };
    const Flags flags[] = {
        {"c_iflag", &termios::c_iflag,
         IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF, INPCK},
        {"c_oflag", &termios::c_oflag, OPOST | ONLCR | OCRNL, 0},
        // HUPCL while the port is held: its last close drops the lines, however the program ends.
        {"c_cflag", &termios::c_cflag, CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS,
         CS8 | CLOCAL | CREAD | HUPCL},
        {"c_lflag", &termios::c_lflag, ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ISIG | IEXTEN, 0},
    };
    // What the pty driver overrules whatever it is given: 8 data bits, no parity, the receiver on.
    constexpr tcflag_t kPtyKeeps = CSIZE | PARENB | CREAD;

    termios start = pty.Settings();
    for (const Flags& f : flags)
        start.*f.member = (start.*f.member | f.clear) & ~f.set;
    cfsetispeed(&start, B38400);
    cfsetospeed(&start, B38400);
    start.c_cc[VMIN] = 5;
    start.c_cc[VTIME] = 7;
    pty.Set(start);
    const termios before = pty.Settings();
    for (const Flags& f : flags) {
        EXPECT_EQ(before.*f.member & f.clear & ~kPtyKeeps, f.clear & ~kPtyKeeps)
            << f.field << ": not all set beforehand";
        EXPECT_EQ(before.*f.member & f.set & ~kPtyKeeps, 0u) << f.field << ": not all clear beforehand";
    }

    termios expected = before;
    for (const Flags& f : flags)
        expected.*f.member = (expected.*f.member & ~f.clear) | f.set;
    cfsetispeed(&expected, B9600);
    cfsetospeed(&expected, B9600);
    expected.c_cc[VMIN] = 0;
    expected.c_cc[VTIME] = 0;

    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    const termios after = pty.Settings();
    for (const Flags& f : flags)
        EXPECT_EQ(after.*f.member, expected.*f.member)
            << f.field << std::hex << ": 0x" << after.*f.member << ", not 0x" << expected.*f.member << "; bits 0x"
            << (after.*f.member ^ expected.*f.member) << " differ";
    for (std::size_t i = 0; i < NCCS; ++i)
        EXPECT_EQ(int{after.c_cc[i]}, int{expected.c_cc[i]}) << "c_cc[" << i << "]";
    EXPECT_TRUE(SameTermios(after, expected)) << "the whole termios";
}

// The bits a DCB does not describe stay as the device had them.
TEST_F(CommPty, KeepsTermiosBitsTheSettingsDoNotDescribe)
{
    struct Bit {
        const char* name;
        tcflag_t termios::*field;
        tcflag_t bit;
    };
    const Bit bits[] = {
        {"IGNPAR", &termios::c_iflag, IGNPAR},
        {"IMAXBEL", &termios::c_iflag, IMAXBEL},
        {"NOFLSH", &termios::c_lflag, NOFLSH},
        {"TOSTOP", &termios::c_lflag, TOSTOP},
    };
    for (bool on : {true, false}) {
        termios before = pty.Settings();
        for (const Bit& b : bits)
            before.*b.field = on ? before.*b.field | b.bit : before.*b.field & ~b.bit;
        pty.Set(before);
        ASSERT_EQ(OpenPort(pty.path()), TRUE);
        const termios after = pty.Settings();
        for (const Bit& b : bits)
            EXPECT_EQ((after.*b.field & b.bit) != 0, on) << b.name << (on ? " was set" : " was clear");
        ClosePort();
    }
}

// While the port is held its last close drops the lines (HUPCL on), so a program killed mid-press
// leaves them down; Close Port gives the device back the HUPCL it had, on or off.
TEST_F(CommPty, HangsUpOnTheLastCloseWhileHeldAndGivesHupclBack)
{
    for (bool on : {false, true}) {
        termios before = pty.Settings();
        before.c_cflag = on ? before.c_cflag | HUPCL : before.c_cflag & ~HUPCL;
        pty.Set(before);
        ASSERT_EQ(OpenPort(pty.path()), TRUE);
        EXPECT_TRUE(pty.Settings().c_cflag & HUPCL) << "held, with HUPCL " << (on ? "on" : "off") << " before";
        PressLines();
        EXPECT_TRUE(pty.Settings().c_cflag & HUPCL) << "pressed";
        ASSERT_EQ(ClosePort(), TRUE);
        EXPECT_EQ((pty.Settings().c_cflag & HUPCL) != 0, on)
            << "after Close Port, HUPCL " << (on ? "on" : "off") << " before";
    }
}

struct FramingCase {
    DWORD baud;
    BYTE size;
    BYTE parity;
    BYTE stop;
    bool cts_flow;
    bool xon_xoff;
    speed_t speed;
    tcflag_t cflag;  // within CSIZE|PARENB|PARODD|CMSPAR|CSTOPB|CRTSCTS
};
// The bits of c_cflag that the framing cases decide; others, such as HUPCL, are masked out before
// comparing.
constexpr tcflag_t kFramingBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

DCB WithFraming(DCB dcb, const FramingCase& c)
{
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fOutxCtsFlow = c.cts_flow;
    dcb.fRtsControl = c.cts_flow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = c.xon_xoff;
    dcb.XonLim = 1234;  // no termios home: kept by the handle
    return dcb;
}

std::string Name(const FramingCase& c)
{
    return std::to_string(c.baud) + " baud, " + std::to_string(c.size) + " bits, parity " + std::to_string(c.parity) +
           ", stop " + std::to_string(c.stop) + (c.cts_flow ? ", RTS/CTS" : "") + (c.xon_xoff ? ", XON/XOFF" : "");
}

// Each DCB setting as termios, and the same DCB read back from that termios.
TEST(DcbTermios, TranslatesEachSettingBothWays)
{
    // With CMSPAR the parity bit is fixed: PARODD added makes it mark, without it space. The rows
    // together use five sizes and parities of different kinds, and turn each flow control both on
    // and off.
    const FramingCase cases[] = {
        {CBR_9600, 8, NOPARITY, ONESTOPBIT, false, false, B9600, CS8},
        {CBR_115200, 7, EVENPARITY, TWOSTOPBITS, false, true, B115200, CS7 | PARENB | CSTOPB},
        {CBR_300, 5, ODDPARITY, ONESTOPBIT, true, false, B300, CS5 | PARENB | PARODD | CRTSCTS},
        {CBR_19200, 6, MARKPARITY, ONESTOPBIT, false, false, B19200, CS6 | PARENB | PARODD | CMSPAR},
        {CBR_57600, 8, SPACEPARITY, TWOSTOPBITS, true, true, B57600, CS8 | PARENB | CMSPAR | CSTOPB | CRTSCTS},
    };
    // Zeroed first because the records are compared with memcmp, where a stray byte in an unused
    // field would count as a difference.
    DCB fresh{};
    fresh.DCBlength = sizeof(DCB);
    fresh.fBinary = 1;
    fresh.fDtrControl = DTR_CONTROL_ENABLE;
    // The two characters must differ: a record with equal ones is refused, as
    // RefusesSettingsItCannotGive shows.
    fresh.XonChar = 0x11;
    fresh.XoffChar = 0x13;
    termios cooked{};
    cooked = Cooked(cooked);
    for (const FramingCase& c : cases) {
        const DCB dcb = WithFraming(fresh, c);
        // Each case starts from the cooked state again, so leftovers have to be cleared: the first
        // row must turn CS7 with odd parity, two stop bits and CRTSCTS into plain CS8.
        termios tio = cooked;
        ASSERT_TRUE(comm_posix::DcbToTermios(dcb, tio)) << Name(c);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << Name(c);
        EXPECT_EQ(cfgetispeed(&tio), c.speed) << Name(c);
        EXPECT_EQ(tio.c_cflag & kFramingBits, c.cflag) << Name(c);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.xon_xoff ? IXON | IXOFF : 0u) << Name(c);
        // The second argument supplies what termios cannot hold. XonLim 1234 can come back only
        // from there.
        const DCB back = comm_posix::TermiosToDcb(tio, dcb);
        EXPECT_EQ(std::memcmp(&back, &dcb, sizeof dcb), 0) << Name(c) << ": read back differs";
    }
}

// A start or stop character switched off has no DCB form: it reads as a fresh port's XON or XOFF,
// so the record read back is one SetCommState takes.
TEST(DcbTermios, DisabledStartOrStopReadsAsTheFreshCharacter)
{
    struct Case {
        cc_t start, stop;
        char xon, xoff;
    };
    // Only the disabled character is replaced. The last row shows that unusual but enabled ones,
    // 0x01 and 0x02, pass through unchanged.
    const Case cases[] = {
        {_POSIX_VDISABLE, _POSIX_VDISABLE, 0x11, 0x13},
        {_POSIX_VDISABLE, 0x13, 0x11, 0x13},
        {0x11, _POSIX_VDISABLE, 0x11, 0x13},
        {0x01, 0x02, 0x01, 0x02},
    };
    // All zero, so an expected 0x11 or 0x13 cannot have been copied from the kept record.
    DCB kept{};
    for (const Case& c : cases) {
        termios tio{};
        // A speed and CS8 make the rest of the termios translatable, so the way back at the end of
        // the loop depends on the two characters alone.
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tio.c_cflag |= CS8;
        tio.c_cc[VSTART] = c.start;
        tio.c_cc[VSTOP] = c.stop;
        const DCB dcb = comm_posix::TermiosToDcb(tio, kept);
        EXPECT_EQ(dcb.XonChar, c.xon) << "VSTART " << int{c.start} << ", VSTOP " << int{c.stop};
        EXPECT_EQ(dcb.XoffChar, c.xoff) << "VSTART " << int{c.start} << ", VSTOP " << int{c.stop};
        termios back = tio;
        // With both characters disabled and no replacement, XON and XOFF would be equal, and the
        // record would be refused here.
        EXPECT_TRUE(comm_posix::DcbToTermios(dcb, back)) << "VSTART " << int{c.start} << ", VSTOP " << int{c.stop};
    }
}

// On a pty the settings reach the device and GetCommState reads them back, except what the pty
// driver overrules: it keeps 8 data bits and no parity, whatever it is given.
TEST_F(CommPty, SettingsReachTheDeviceAndReadBack)
{
    struct Case {
        FramingCase asked;
        BYTE size_kept;
        BYTE parity_kept;
    };
    // The cflag of each row is what the device holds afterwards, not what was asked. The last row
    // asks for 7 bits with even parity and expects plain CS8.
    const Case cases[] = {
        {{CBR_9600, 8, NOPARITY, ONESTOPBIT, false, false, B9600, CS8}, 8, NOPARITY},
        {{CBR_115200, 8, NOPARITY, TWOSTOPBITS, false, true, B115200, CS8 | CSTOPB}, 8, NOPARITY},
        {{CBR_300, 8, NOPARITY, ONESTOPBIT, true, false, B300, CS8 | CRTSCTS}, 8, NOPARITY},
        {{CBR_1200, 7, EVENPARITY, ONESTOPBIT, false, false, B1200, CS8}, 8, NOPARITY},
    };
    HANDLE h = CreateFileA(pty.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        DCB dcb{};
        ASSERT_EQ(GetCommState(h, &dcb), TRUE);
        // Laid over the record just read, so fields the case does not name keep the handle's
        // values.
        dcb = WithFraming(dcb, c.asked);
        ASSERT_EQ(SetCommState(h, &dcb), TRUE) << Name(c.asked);

        const termios tio = pty.Settings();
        EXPECT_EQ(cfgetospeed(&tio), c.asked.speed) << Name(c.asked);
        // PARODD has no effect while parity is off, so it is left out of the comparison.
        EXPECT_EQ(tio.c_cflag & kFramingBits & ~PARODD, c.asked.cflag) << Name(c.asked);
        EXPECT_EQ((tio.c_iflag & (IXON | IXOFF)) != 0, c.asked.xon_xoff) << Name(c.asked);

        // What was asked, with only the two overruled fields replaced. XonLim must therefore come
        // back as 1234, although the device has no place for it.
        DCB expected = dcb;
        expected.ByteSize = c.size_kept;
        expected.Parity = c.parity_kept;
        DCB back{};
        ASSERT_EQ(GetCommState(h, &back), TRUE);
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof dcb), 0) << Name(c.asked) << ": read back differs";
    }
    EXPECT_EQ(CloseHandle(h), TRUE);
}

// What Linux cannot do is refused whole: termios stays as it was.
TEST_F(CommPty, RefusesSettingsItCannotGive)
{
    struct Case {
        const char* what;
        void (*spoil)(DCB&);
    };
    const Case cases[] = {
        {"14400 baud", [](DCB& d) { d.BaudRate = CBR_14400; }},
        {"0 baud", [](DCB& d) { d.BaudRate = 0; }},
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"parity 5", [](DCB& d) { d.Parity = 5; }},
        {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"equal XON and XOFF", [](DCB& d) { d.XoffChar = d.XonChar; }},
        {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
    };
    HANDLE h = CreateFileA(pty.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB good{};
    ASSERT_EQ(GetCommState(h, &good), TRUE);
    const termios before = pty.Settings();
    for (const Case& c : cases) {
        DCB dcb = good;
        dcb.BaudRate = CBR_4800;  // a change that must not happen either
        c.spoil(dcb);
        EXPECT_EQ(SetCommState(h, &dcb), FALSE) << c.what;
        EXPECT_TRUE(SameTermios(pty.Settings(), before)) << c.what << ": termios changed";
    }
    EXPECT_EQ(CloseHandle(h), TRUE);
}

TEST_F(CommPty, TimeoutsBelongToEachHandle)
{
    // A second device is needed, since one device cannot be held by two handles at once.
    Pty other;
    HANDLE a = CreateFileA(pty.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileA(other.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // MAXDWORD with two zeros asks for reads that return at once with whatever is there, which
    // becomes VMIN 0.
    COMMTIMEOUTS at_once{MAXDWORD, 0, 0, 10, 1000};
    // All zero means no timeouts at all: a read waits for data, which becomes VMIN 1.
    COMMTIMEOUTS blocking{0, 0, 0, 0, 0};
    ASSERT_EQ(SetCommTimeouts(a, &at_once), TRUE);
    ASSERT_EQ(SetCommTimeouts(b, &blocking), TRUE);

    COMMTIMEOUTS read_a{}, read_b{};
    // Read only after both handles were set, so storage shared between them would give a the
    // values of b.
    ASSERT_EQ(GetCommTimeouts(a, &read_a), TRUE);
    ASSERT_EQ(GetCommTimeouts(b, &read_b), TRUE);
    EXPECT_EQ(std::memcmp(&read_a, &at_once, sizeof read_a), 0);
    EXPECT_EQ(std::memcmp(&read_b, &blocking, sizeof read_b), 0);
    EXPECT_EQ(pty.Settings().c_cc[VMIN], 0);
    EXPECT_EQ(other.Settings().c_cc[VMIN], 1);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(CommPty, HeldDeviceRefusesASecondOpenUntilClosed)
{
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    EXPECT_EQ(CreateFileA(pty.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    // TIOCEXCL refuses even a plain open() by an unprivileged process while the port is held,
    // and is taken back on close.
    chmod(pty.path(), 0666);
    // Yields 0 when the open works, its errno when it does not, and -1 when the privileges could
    // not be dropped. The mode 0666 set above keeps file permissions from being the cause of a
    // failure.
    const auto unprivileged_open = [&] {
        return InChild([&] {
            // Root is exempt from TIOCEXCL, so a root run changes to another user first. This
            // happens in a child because the change cannot be undone, and the group goes first
            // because setgid would no longer be permitted after setuid.
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                    return -1;
            }
            const int fd = open(pty.path(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // Taken before anything else can overwrite errno.
            const int result = fd >= 0 ? 0 : errno;
            if (fd >= 0)
                close(fd);
            return result;
        });
    };
    EXPECT_EQ(unprivileged_open(), EBUSY);

    ASSERT_EQ(ClosePort(), TRUE);
    EXPECT_EQ(unprivileged_open(), 0);
    EXPECT_EQ(OpenPort(pty.path()), TRUE);
}

// A session leader without a terminal would take the first tty it opens as its controlling
// terminal: a hang-up or ^C on the line would then signal the program.
TEST_F(CommPty, OpeningNeverMakesTheDeviceTheControllingTerminal)
{
    const int result = InChild([&] {
        if (setsid() < 0)
            return -1;
        if (OpenPort(pty.path()) != TRUE)
            return -2;
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty >= 0) {
            close(tty);
            return 1;  // the pty became this session's terminal
        }
        return 0;
    });
    EXPECT_EQ(result, 0) << (result == 1 ? "the device became the controlling terminal" : "the child failed");
    pid_t session = 0;
    EXPECT_NE(ioctl(pty.master(), TIOCGSID, &session), 0) << "the pty has a session: " << session;
}

// The open is non-blocking so that it cannot wait for carrier; the descriptor must not stay so,
// or a write would fail with EAGAIN instead of waiting.
TEST_F(CommPty, TheHeldDescriptorIsBlocking)
{
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    // Its st_rdev identifies the device, whichever descriptor number the port happens to use.
    struct stat device;
    ASSERT_EQ(stat(pty.path(), &device), 0);
    int found = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        struct stat node;
        const int fd = std::atoi(entry->d_name);
        // The dot entries are skipped by name because atoi would turn them into descriptor 0. The
        // listing's own descriptor is skipped as well.
        if (entry->d_name[0] == '.' || fd == dirfd(dir) || fstat(fd, &node) != 0 || node.st_rdev != device.st_rdev)
            continue;
        ++found;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "descriptor " << fd << " is non-blocking";
    }
    closedir(dir);
    // Also guards the loop: if no descriptor matched, the blocking check would never have run.
    EXPECT_EQ(found, 1) << "descriptors on the device";
}

// A device another process has locked is refused without being opened: on a serial line the
// open alone would raise that process's DTR and RTS.
TEST_F(CommPty, DeviceLockedByAnotherProcessIsNeverOpened)
{
    // The first pipe reports whether the lock was obtained, the second tells the holder when to
    // let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(pty.path(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The lock belongs to the holder's own open of the device, so it conflicts with one taken
        // through a different open.
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        // Leaves without the exit handlers and buffered output inherited from the test process.
        _exit(0);
    }
    char ok = 0;
    // Blocks until the holder has tried the lock, so the open below cannot run ahead of it.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    // Starts after the holder's open, so that one is not counted.
    const OpenWatch watch(pty.path());

    EXPECT_EQ(OpenPort(pty.path()), FALSE);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(watch.Opens(), 0) << "the held device was opened";

    (void)!write(release[1], "x", 1);
    // Once the holder has been reaped its descriptor is closed and the lock gone, so the next open
    // does not race with it.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(OpenPort(pty.path()), TRUE) << "refused after the holder let go";
    // Proves that the 0 above meant something: the same watch does count an open that happens.
    EXPECT_EQ(watch.Opens(), 1) << "the watch does not see opens";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST(DeviceNames, MapWin32NamesToLinuxDevices)
{
    struct Case {
        const char* name;
        const char* path;
    };
    // Windows counts ports from 1 and Linux from 0, so COMn becomes ttyS(n-1) and LPTn lp(n-1).
    // "com2 . ." loses its tail, becomes com2 and then ttyS1. A name that does not match after
    // that is returned exactly as given, so "COM0 " keeps its space.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com2", "/dev/ttyS1"},
        {"Com16", "/dev/ttyS15"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"\\\\.\\cOm3", "/dev/ttyS2"},
        {"COM256", "/dev/ttyS255"},
        {"LPT1", "/dev/lp0"},
        {"lpt3", "/dev/lp2"},
        // Trailing spaces and dots go, as Windows drops them from any path.
        {"COM1 ", "/dev/ttyS0"},
        {"COM1.", "/dev/ttyS0"},
        {"com2 . .", "/dev/ttyS1"},
        {"\\\\.\\COM3  ", "/dev/ttyS2"},
        {"LPT1...", "/dev/lp0"},
        // Not device names: passed on as paths.
        {"COM0", "COM0"},
        {"COM01", "COM01"},
        {"COM", "COM"},
        {"COM1:", "COM1:"},
        {"COM1x", "COM1x"},
        {"COM-1", "COM-1"},
        {"COM1234567890", "COM1234567890"},
        {"\\\\.\\LPT1", "\\\\.\\LPT1"},
        {"\\\\?\\COM1", "\\\\?\\COM1"},
        {" COM1", " COM1"},
        {"COM1 x", "COM1 x"},
        {"COM 1", "COM 1"},
        {"COM1\t", "COM1\t"},
        {"COM0 ", "COM0 "},
        {"/dev/ttyS0 ", "/dev/ttyS0 "},
        {"\\\\?\\COM1 ", "\\\\?\\COM1 "},
        {" ", " "},
        {"..", ".."},
        {"NIPR/LPT1", "NIPR/LPT1"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comm_posix::DevicePath(c.name), c.path) << "name \"" << c.name << "\"";
}

// /dev/null is a device every test run on the machine shares, and an exclusive open of it takes a
// lock that another run's exclusive open rightly finds and refuses: runs take turns on it, by a
// lock on the /dev folder itself, which no open of a device looks at.
class SharedDeviceTurn {
public:
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow them to do.
    SharedDeviceTurn() : fd_(open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << "open /dev: " << std::strerror(errno);
        if (fd_ >= 0) {
            // Waits as long as another run has its turn, instead of failing.
            EXPECT_EQ(flock(fd_, LOCK_EX), 0) << "flock /dev: " << std::strerror(errno);
        }
    }
    ~SharedDeviceTurn()
    {
        // Closing the descriptor also releases the lock; there is nothing to close if the open
        // failed.
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time and end the turn early.
    SharedDeviceTurn(const SharedDeviceTurn&) = delete;
    SharedDeviceTurn& operator=(const SharedDeviceTurn&) = delete;

private:
    int fd_;
};

// Names that are not serial devices: which open, and what OpenPort then reports.
TEST_F(CommPty, NamesThatAreNotSerialDevices)
{
    ScratchDir dir;
    const std::string file = dir / "file";
    const std::string fifo = dir / "fifo";
    const std::string missing = dir / "missing";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string name;
        bool opens;
    };
    const Case cases[] = {
        {"empty name", "", false},       {"missing file", missing, false}, {"directory", dir.path(), false},
        {"FIFO, no writer", fifo, true}, {"regular file", file, true},     {"/dev/null", "/dev/null", true},
    };
    const int fds_before = OpenFdCount();
    for (const Case& c : cases) {
        std::unique_ptr<SharedDeviceTurn> turn;
        if (c.name == "/dev/null")
            turn = std::make_unique<SharedDeviceTurn>();
        HANDLE h = CreateFileA(c.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
        if (h != INVALID_HANDLE_VALUE) {
            DCB dcb{};
            COMMTIMEOUTS timeouts{};
            EXPECT_EQ(GetCommState(h, &dcb), FALSE) << c.what;
            EXPECT_EQ(SetCommState(h, &dcb), FALSE) << c.what;
            EXPECT_EQ(GetCommTimeouts(h, &timeouts), FALSE) << c.what;
            EXPECT_EQ(SetCommTimeouts(h, &timeouts), FALSE) << c.what;
            EXPECT_EQ(EscapeCommFunction(h, SETRTS), FALSE) << c.what;
            EXPECT_EQ(CloseHandle(h), TRUE) << c.what;
        }
        EXPECT_EQ(OpenPort(c.name.c_str()), FALSE) << c.what;
        EXPECT_EQ(g_hPort != INVALID_HANDLE_VALUE, c.opens) << c.what << ": slot";
        EXPECT_EQ(ClosePort(), c.opens ? TRUE : FALSE) << c.what;
    }
    EXPECT_EQ(OpenFdCount(), fds_before);
    EXPECT_EQ(access(missing.c_str(), F_OK), -1) << "an open created a file";
}

// A pty has no modem lines: each line command fails and nothing else of the device moves.
TEST_F(CommPty, LineCommandsOnAPtyFailAndChangeNothing)
{
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    const termios before = pty.Settings();
    // Each function is checked separately, with termios compared after every one, so a side effect
    // can be traced to its command.
    for (DWORD function : {SETRTS, SETDTR, CLRRTS, CLRDTR}) {
        EXPECT_EQ(EscapeCommFunction(g_hPort, function), FALSE) << "function " << function;
        EXPECT_TRUE(SameTermios(pty.Settings(), before)) << "function " << function;
    }
    EXPECT_EQ(EscapeCommFunction(g_hPort, 7), FALSE) << "a function that is not a line command";
}

TEST_F(CommPty, NoByteEverReachesTheMaster)
{
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    PressLines();
    ReleaseLines();
    PressLines();
    // Checked both before and after the close, since closing could push out something still
    // queued.
    EXPECT_EQ(pty.PendingBytes(), 0);
    ASSERT_EQ(ClosePort(), TRUE);
    EXPECT_EQ(pty.PendingBytes(), 0);
}

TEST_F(CommPty, HungUpDeviceFailsLineCommandsAndStillCloses)
{
    ASSERT_EQ(OpenPort(pty.path()), TRUE);
    // Closing the master hangs up the other side. The handle stays in the slot, but the device
    // behind it no longer answers.
    pty.CloseMaster();
    for (DWORD function : {SETRTS, SETDTR, CLRRTS, CLRDTR})
        EXPECT_EQ(EscapeCommFunction(g_hPort, function), FALSE) << "function " << function;
    DCB dcb{};
    EXPECT_EQ(GetCommState(g_hPort, &dcb), FALSE);
    // A dead device must not keep the slot occupied, or no other port could be opened after it.
    EXPECT_EQ(ClosePort(), TRUE);
    EXPECT_EQ(g_hPort, INVALID_HANDLE_VALUE);
}

// Calls on handles that are not open devices fail, and never reach a file descriptor.
TEST_F(CommPty, UnknownHandlesFailWithoutTouchingAnyDescriptor)
{
    HANDLE closed = CreateFileA(pty.path(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(CloseHandle(closed), TRUE);
    struct Case {
        const char* what;
        HANDLE handle;
    };
    // The last two rows are numbers of descriptors that are really open. Code that took a handle
    // for a descriptor would act on them, and could close the master or standard input.
    const Case cases[] = {
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
        {"null", nullptr},
        {"a closed handle", closed},
        {"the master's descriptor number", reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pty.master()))},
        {"descriptor 0", reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0))},
    };
    const termios before = pty.Settings();
    for (const Case& c : cases) {
        DCB dcb{};
        // Acceptable values, with an XOFF that differs from the zero XON, so a refusal comes from
        // the handle and not from the record. 1200 baud would also show in the termios comparison
        // at the end if it reached the pty.
        dcb.BaudRate = CBR_1200;
        dcb.ByteSize = 8;
        dcb.XoffChar = 0x13;
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
        EXPECT_EQ(GetCommState(c.handle, &dcb), FALSE) << c.what;
        EXPECT_EQ(SetCommState(c.handle, &dcb), FALSE) << c.what;
        EXPECT_EQ(GetCommTimeouts(c.handle, &timeouts), FALSE) << c.what;
        EXPECT_EQ(SetCommTimeouts(c.handle, &timeouts), FALSE) << c.what;
        EXPECT_EQ(EscapeCommFunction(c.handle, CLRDTR), FALSE) << c.what;
        EXPECT_EQ(CloseHandle(c.handle), FALSE) << c.what;
    }
    // F_GETFD fails only on a descriptor that is not open, so it tests for that without changing
    // anything.
    EXPECT_NE(fcntl(pty.master(), F_GETFD), -1) << "the master was closed";
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "descriptor 0 was closed";
    EXPECT_TRUE(SameTermios(pty.Settings(), before));
}

TEST_F(CommPty, ThousandOpenCloseCyclesLeakNoDescriptor)
{
    const int before = OpenFdCount();
    for (int i = 0; i < 1000; ++i) {
        // ASSERT stops at the first bad cycle and names it, instead of repeating the failure for
        // the remaining ones.
        ASSERT_EQ(OpenPort(pty.path()), TRUE) << "cycle " << i;
        ASSERT_EQ(ClosePort(), TRUE) << "cycle " << i;
    }
    // One descriptor lost per cycle would make this 1000 more than before; even a single loss
    // shows.
    EXPECT_EQ(OpenFdCount(), before);
}

}  // namespace
