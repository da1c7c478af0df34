// Who else has a device before the stand-in opens it, and which devices are the process's own terminals.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

namespace comm_posix {

// Where the checks read the system's state. Tests point these at scratch folders.
struct SystemPlaces {
    std::string sys = "/sys";                                         // for class/tty/console/active
    std::vector<std::string> lock_dirs = {"/var/lock", "/run/lock"};  // UUCP lock files, LCK..name
    std::string loadavg = "/proc/loadavg";  // how many tasks can run now: the search's threads
};
SystemPlaces& Places();

// Whether some other process has the device `node` (found at `path`) in use: a terminal open in
// any process this one can see (its device number among /proc/*/fd, as fuser finds it), a lock on
// the file (/proc/locks), or a UUCP lock file naming it whose process still exists. None of this
// opens the device: on Linux every open of a tty raises DTR and RTS.
bool HeldElsewhere(const char* path, const struct stat& node);

// Who holds the device, for a program that explains a refusal: the first holder HeldElsewhere
// would find (of several processes that have it open, whichever its search met first), its process
// id (0 where the kernel does not say, as for another user's lock) and how it holds the device
// ("has it open", "holds a lock on it", "lock file /run/lock/LCK..ttyS0").
struct Holder {
    long pid = 0;
    std::string how;
};
Holder FindHolder(const char* path, const struct stat& node);

// Whether `node` is a terminal of this process's own: the controlling terminal (/dev/tty, or the
// tty it stands for), a tty on standard input, output or error, or an active kernel console.
bool OwnTerminal(const struct stat& node);

}  // namespace comm_posix
