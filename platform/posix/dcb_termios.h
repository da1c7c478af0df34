// A DCB's settings as termios and back, for the comm stand-in's GetCommState and SetCommState.
#pragma once

#include "platform/posix/comm_types.h"

#include <termios.h>

namespace comm_posix {

// Writes the DCB's speed, framing, flow control and XON/XOFF characters into `tio`, with the raw
// data path, CLOCAL and CREAD. Bits the DCB does not describe (HUPCL among them) are left as
// they are. False, with `tio` untouched, for settings Linux cannot give: a rate termios has no
// code for, 1.5 stop bits, DSR flow control or sensitivity, DTR handshake, RTS toggle, or equal
// XON and XOFF characters (which Windows refuses too).
bool DcbToTermios(const DCB& dcb, termios& tio);

// The DCB as `tio` describes it; the fields termios has no place for come from `kept`. A disabled
// start or stop character reads as XON 0x11 or XOFF 0x13, as on a freshly opened port.
DCB TermiosToDcb(const termios& tio, const DCB& kept);

}  // namespace comm_posix
