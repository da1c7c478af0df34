// Why an open failed on Linux: the stand-in's reason, the holder found, and for a refused
// permission the device's group and whether this session has it.
#include "app/shutter/open_error.h"

#include "platform/posix/comm_posix.h"
#include "platform/posix/device_name.h"
#include "platform/posix/holders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shutter {
namespace {

// Gives an empty name when the process has ended or its entry cannot be read; Holder then prints
// "process" instead.
std::string ProcessName(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    std::string name;
    if (FILE* comm = std::fopen(path, "re")) {
        char text[64] = "";
        if (std::fgets(text, sizeof text, comm))
            name = std::string(text, std::strcspn(text, "\n"));
        std::fclose(comm);
    }
    return name;
}

// Asks for the groups this process really runs with, which are fixed at login, not for those in
// the group database. The effective group is compared separately because getgroups need not list
// it.
bool SessionHasGroup(gid_t group)
{
    if (getegid() == group)
        return true;
    // With size 0, getgroups only returns the count, which sizes the buffer for the second call.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    if (count > 0 && getgroups(count, groups.data()) == count)
        for (gid_t member : groups)
            if (member == group)
                return true;
    return false;
}

// Whether the user is listed in the group, whatever this session was started with.
bool UserInGroup(const group& entry)
{
    const passwd* user = getpwuid(getuid());
    if (!user)
        return false;
    // A user's primary group comes from the passwd entry and is usually not repeated in the
    // group's member list, so it needs its own test.
    if (user->pw_gid == entry.gr_gid)
        return true;
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) == 0)
            return true;
    return false;
}

// Tells three cases apart, in this order: the session has the group, so joining it would not help;
// the user is listed but logged in before that took effect; the user is not in it at all. Returns
// nothing when the node or its group's name cannot be found, leaving the bare "permission denied".
std::string PermissionHint(const std::string& path)
{
    struct stat node;
    if (stat(path.c_str(), &node) != 0)
        return {};
    const group* entry = getgrgid(node.st_gid);
    if (!entry)
        return {};
    const std::string name = entry->gr_name;
    if (SessionHasGroup(node.st_gid))
        return " (the device's group is " + name + ", which this session has)";
    if (UserInGroup(*entry))
        return " (the device belongs to group " + name + "; you are in it, but this session is not yet: log in again)";
    // Joining the group is the way for dialout; joining root's group is no advice to give.
    if (node.st_gid == 0)
        return " (the device belongs to group " + name + ", and you are not in it)";
    return " (the device belongs to group " + name + ", and you are not in it: sudo usermod -aG " + name +
           " $USER, then log in again)";
}

// Names the holder as closely as it can be found: process and PID, else only how it is held, else
// just that another program has it.
std::string Holder(const std::string& path)
{
    struct stat node;
    if (stat(path.c_str(), &node) != 0)
        return "another program holds it";
    const comm_posix::Holder holder = comm_posix::FindHolder(path.c_str(), node);
    // No PID means that no process could be named, though `how` may still say something worth
    // showing.
    if (holder.pid <= 0)
        return holder.how.empty() ? std::string("another program holds it")
                                  : "another program holds it (" + holder.how + ")";
    const std::string name = ProcessName(holder.pid);
    return "held by " + (name.empty() ? std::string("process") : name) + " (PID " + std::to_string(holder.pid) +
           ", " + holder.how + ")";
}

} // namespace

std::string DevicePath(const std::string& device) { return comm_posix::DevicePath(device); }

std::string WhyOpenFailed(const std::string& device)
{
    const std::string path = DevicePath(device);
    // Shows the name as the user typed it, adding the path only where DevicePath changed it.
    const std::string named = path == device ? device : device + " (" + path + ")";
    // Describes the latest failed open, so this function has to be called before another open is
    // tried. The copy keeps its own error number, which the lookups below cannot disturb as they
    // could errno.
    const comm_posix::OpenFailure failure = comm_posix::LastOpenFailure();
    switch (failure.reason) {
    case comm_posix::OpenFailure::kOwnTerminal:
        return named + ": this is the terminal brisquel-shutter runs on, or the system console";
    case comm_posix::OpenFailure::kHeldElsewhere:
        return named + ": " + Holder(path);
    case comm_posix::OpenFailure::kSystem:
        // The system refused the open itself, so the error number selects the wording; only a
        // refused permission leads to the group lookup. Numbers without a case of their own get
        // the system's text.
        switch (failure.error) {
        case ENOENT: return named + ": no such device";
        case EACCES:
        case EPERM: return named + ": permission denied" + PermissionHint(path);
        case EBUSY: return named + ": busy: another program has it open exclusively";
        case EWOULDBLOCK: return named + ": another program holds a lock on it";
        case ENXIO:
        case ENODEV: return named + ": no device behind this name (unplugged?)";
        default: return named + ": " + std::strerror(failure.error);
        }
    default:
        return named + ": cannot be opened";
    }
}

} // namespace shutter
