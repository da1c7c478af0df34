// A DCB's settings as termios and back.
#include "platform/posix/dcb_termios.h"
#include "platform/posix/find_in.h"

#include <unistd.h>

namespace comm_posix {
namespace {

// Translates port settings between the DCB and termios through small tables that pair each DCB
// value with its termios bits. The same tables serve both directions: DcbToTermios looks up by the
// DCB value, TermiosToDcb by the termios bits. Going to termios, every setting is checked before
// the first write; coming back, values termios cannot supply are taken from the caller's earlier
// DCB. Nothing here touches a device or keeps state between calls.
struct Speed {
    DWORD rate;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

struct ByteSize {
    BYTE bits;
    tcflag_t cflag;
};
constexpr ByteSize kByteSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// Clearing all three together keeps an earlier mark or space setting from surviving: a leftover
// CMSPAR would turn even parity into space.
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
struct Parity {
    BYTE parity;
    tcflag_t cflag;
};
// Each row's bits differ, so the search by cflag finds one parity only. With CMSPAR set, PARODD
// selects mark and its absence space.
constexpr Parity kParities[] = {
    {NOPARITY, 0},
    {ODDPARITY, PARENB | PARODD},
    {EVENPARITY, PARENB},
    {MARKPARITY, PARENB | CMSPAR | PARODD},
    {SPACEPARITY, PARENB | CMSPAR},
};

struct StopBits {
    BYTE stop_bits;
    tcflag_t cflag;
};
constexpr StopBits kStopBits[] = {{ONESTOPBIT, 0}, {TWOSTOPBITS, CSTOPB}};

// The raw data path: bytes pass unchanged both ways, nothing is echoed, no line editing or signals.
constexpr tcflag_t kRawInputOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY;
constexpr tcflag_t kRawOutputOff = OPOST | ONLCR | OCRNL;
constexpr tcflag_t kRawLocalOff = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ISIG | IEXTEN;
// CLOCAL makes the port ignore the carrier line, so a device that never raises it still works;
// CREAD turns the receiver on.
constexpr tcflag_t kControlOn = CLOCAL | CREAD;

constexpr cc_t kFreshXon = 0x11;
constexpr cc_t kFreshXoff = 0x13;

// Settings that Linux has no means to honour are refused rather than silently dropped.
bool Expressible(const DCB& dcb)
{
    // The XON and XOFF characters must differ even when fOutX and fInX are both off.
    return !dcb.fOutxDsrFlow && !dcb.fDsrSensitivity && dcb.fDtrControl != DTR_CONTROL_HANDSHAKE &&
           dcb.fRtsControl != RTS_CONTROL_TOGGLE && dcb.XonChar != dcb.XoffChar;
}

}  // namespace

bool DcbToTermios(const DCB& dcb, termios& tio)
{
    const Speed* speed = FindIn(kSpeeds, dcb.BaudRate, &Speed::rate);
    const ByteSize* size = FindIn(kByteSizes, dcb.ByteSize, &ByteSize::bits);
    const Parity* parity = FindIn(kParities, dcb.Parity, &Parity::parity);
    const StopBits* stop = FindIn(kStopBits, dcb.StopBits, &StopBits::stop_bits);
    if (!speed || !size || !parity || !stop || !Expressible(dcb))
        return false;

    cfsetispeed(&tio, speed->code);
    cfsetospeed(&tio, speed->code);

    // Old bits go first because CSIZE is a multi-bit field: adding CS7 to a leftover CS8 would
    // still read as CS8.
    tio.c_cflag &= ~(CSIZE | kParityBits | CSTOPB | CRTSCTS);
    tio.c_cflag |= size->cflag | parity->cflag | stop->cflag | kControlOn;
    // CRTSCTS switches both directions at once, so asking for either CTS or RTS flow control turns
    // on both, and TermiosToDcb then reports both.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        tio.c_cflag |= CRTSCTS;

    tio.c_iflag &= ~(kRawInputOff | INPCK | IXON | IXOFF);
    // INPCK only turns on checking of received parity; the parity on the wire comes from
    // dcb.Parity above.
    tio.c_iflag |= (dcb.fParity ? INPCK : 0) | (dcb.fOutX ? IXON : 0) | (dcb.fInX ? IXOFF : 0);
    tio.c_oflag &= ~kRawOutputOff;
    tio.c_lflag &= ~kRawLocalOff;

    // On Linux a zero here equals _POSIX_VDISABLE, so an XonChar of 0 reads back as 0x11.
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    return true;
}

DCB TermiosToDcb(const termios& tio, const DCB& kept)
{
    DCB dcb = kept;
    dcb.DCBlength = sizeof(DCB);
    dcb.fBinary = 1;

    const Speed* speed = FindIn(kSpeeds, cfgetospeed(&tio), &Speed::code);
    // Only the output speed is read. A speed outside the table becomes 0, which DcbToTermios
    // refuses until the caller sets a rate.
    dcb.BaudRate = speed ? speed->rate : 0;
    const ByteSize* size = FindIn(kByteSizes, tio.c_cflag & CSIZE, &ByteSize::cflag);
    dcb.ByteSize = size ? size->bits : 8;
    // Without PARENB the other parity bits have no effect, so a stray PARODD counts as no parity.
    const tcflag_t parity_bits = (tio.c_cflag & PARENB) ? tio.c_cflag & kParityBits : 0;
    const Parity* parity = FindIn(kParities, parity_bits, &Parity::cflag);
    dcb.Parity = parity ? parity->parity : NOPARITY;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;

    const bool hardware_flow = (tio.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = hardware_flow;
    // The kept RTS mode must agree with the port: with CRTSCTS off, a kept handshake (2) becomes
    // enable (1), while a kept disable (0) stays.
    if (hardware_flow)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;

    dcb.fParity = (tio.c_iflag & INPCK) != 0;
    dcb.fOutX = (tio.c_iflag & IXON) != 0;
    dcb.fInX = (tio.c_iflag & IXOFF) != 0;
    // A start or stop character switched off (tio leaves both so) has no DCB form; a Windows driver
    // reports a fresh port's XON and XOFF there, which SetCommState then takes.
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART] == _POSIX_VDISABLE ? kFreshXon : tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP] == _POSIX_VDISABLE ? kFreshXoff : tio.c_cc[VSTOP]);
    return dcb;
}

}  // namespace comm_posix
