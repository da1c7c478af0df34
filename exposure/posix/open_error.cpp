// Why an open failed on Linux: the stand-in's reason, the holder found, and for a refused
// permission the device's group and whether this session has it.
#include "exposure/open_error.h"

#include "exposure/printable.h"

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

namespace exposure {
namespace {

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

bool SessionHasGroup(gid_t group)
{
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    if (count > 0 && getgroups(count, groups.data()) == count)
        for (gid_t member : groups)
            if (member == group)
                return true;
    return false;
}

// The accounts, by the system's name service where the program can load it. A static program
// cannot: glibc's getgrgid and getpwuid would load the name service's shared libraries of the
// glibc it was linked with at run time (the linker warns so), so there they are read from the
// local files, where the serial devices' groups (dialout, uucp) are always kept.
#ifdef BRISQUEL_STATIC_ACCOUNTS
bool FindGroup(gid_t gid, std::string& name, std::vector<std::string>& members)
{
    FILE* file = std::fopen("/etc/group", "re");
    if (!file)
        return false;
    bool found = false;
    while (const group* entry = fgetgrent(file)) {
        if (entry->gr_gid != gid)
            continue;
        name = entry->gr_name;
        for (char** member = entry->gr_mem; member && *member; ++member)
            members.emplace_back(*member);
        found = true;
        break;
    }
    std::fclose(file);
    return found;
}

bool FindUser(uid_t uid, std::string& name, gid_t& group)
{
    FILE* file = std::fopen("/etc/passwd", "re");
    if (!file)
        return false;
    bool found = false;
    while (const passwd* entry = fgetpwent(file)) {
        if (entry->pw_uid != uid)
            continue;
        name = entry->pw_name;
        group = entry->pw_gid;
        found = true;
        break;
    }
    std::fclose(file);
    return found;
}
#else
bool FindGroup(gid_t gid, std::string& name, std::vector<std::string>& members)
{
    const group* entry = getgrgid(gid);
    if (!entry)
        return false;
    name = entry->gr_name;
    for (char** member = entry->gr_mem; member && *member; ++member)
        members.emplace_back(*member);
    return true;
}

bool FindUser(uid_t uid, std::string& name, gid_t& group)
{
    const passwd* entry = getpwuid(uid);
    if (!entry)
        return false;
    name = entry->pw_name;
    group = entry->pw_gid;
    return true;
}
#endif

// Whether the user is listed in the group, whatever this session was started with.
bool UserInGroup(gid_t gid, const std::vector<std::string>& members)
{
    std::string name;
    gid_t primary = 0;
    if (!FindUser(getuid(), name, primary))
        return false;
    if (primary == gid)
        return true;
    for (const std::string& member : members)
        if (member == name)
            return true;
    return false;
}

std::string PermissionHint(const std::string& path)
{
    struct stat node;
    if (stat(path.c_str(), &node) != 0)
        return {};
    std::string name;
    std::vector<std::string> members;
    if (!FindGroup(node.st_gid, name, members))
        return {};
    if (SessionHasGroup(node.st_gid))
        return " (the device's group is " + name + ", which this session has)";
    if (UserInGroup(node.st_gid, members))
        return " (the device belongs to group " + name + "; you are in it, but this session is not yet: log in again)";
    // Joining the group is the way for dialout; joining root's group is no advice to give.
    if (node.st_gid == 0)
        return " (the device belongs to group " + name + ", and you are not in it)";
    return " (the device belongs to group " + name + ", and you are not in it: sudo usermod -aG " + name +
           " $USER, then log in again)";
}

std::string Holder(const std::string& path)
{
    struct stat node;
    if (stat(path.c_str(), &node) != 0)
        return "another program holds it";
    const comm_posix::Holder holder = comm_posix::FindHolder(path.c_str(), node);
    if (holder.pid <= 0)
        return holder.how.empty() ? std::string("another program holds it")
                                  : "another program holds it (" + holder.how + ")";
    const std::string name = ProcessName(holder.pid);
    return "held by " + (name.empty() ? std::string("process") : name) + " (PID " + std::to_string(holder.pid) + ", " +
           holder.how + ")";
}

}  // namespace

std::string DevicePath(const std::string& device) { return comm_posix::DevicePath(device); }

std::string NoModemLines(const std::string& device)
{
    const std::string path = DevicePath(device);
    return Printable(path == device ? device : device + " (" + path + ")") +
           ": no modem-control lines: RTS and DTR do not move (a pseudo-terminal, or an adapter "
           "without them?)";
}

std::string WhyOpenFailed(const std::string& device)
{
    const std::string path = DevicePath(device);
    const std::string named = Printable(path == device ? device : device + " (" + path + ")");
    const comm_posix::OpenFailure failure = comm_posix::LastOpenFailure();
    switch (failure.reason) {
    case comm_posix::OpenFailure::kOwnTerminal:
        return named + ": this is the terminal this program runs on, or the system console";
    case comm_posix::OpenFailure::kHeldElsewhere:
        return named + ": " + Holder(path);
    case comm_posix::OpenFailure::kSystem:
        switch (failure.error) {
        case ENOENT:
            return named + ": no such device";
        case EACCES:
        case EPERM:
            return named + ": permission denied" + PermissionHint(path);
        case EBUSY:
            return named + ": busy: another program has it open exclusively";
        case EWOULDBLOCK:
            return named + ": another program holds a lock on it";
        case ENXIO:
        case ENODEV:
            return named + ": no device behind this name (unplugged?)";
        default:
            return named + ": " + std::strerror(failure.error);
        }
    default:
        return named + ": cannot be opened";
    }
}

}  // namespace exposure
