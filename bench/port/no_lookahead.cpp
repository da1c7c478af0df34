// The look before the open, linked out: port_bench_port_work times the port work alone.
#include "platform/posix/holders.h"

namespace comm_posix {

bool HeldElsewhere(const char*, const struct stat&) { return false; }

bool OwnTerminal(const struct stat&) { return false; }

}  // namespace comm_posix
