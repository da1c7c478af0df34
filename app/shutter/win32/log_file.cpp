// Where --log may write on Windows: a file, or NUL; never a device name (COM3, \\.\COM10, LPT1,
// CON, AUX, PRN, with or without an extension or a folder before it), whose open alone can raise a
// serial port's lines and which would take the log's bytes.
#include "app/shutter/event_log.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace shutter {
namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Windows takes these names as devices in any folder and with any extension ("C:\x\com1.txt").
bool DeviceName(const std::string& path)
{
    std::string name = Upper(path);
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0)
        return name != "\\\\.\\NUL";
    const std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (const char* fixed : {"CON", "AUX", "PRN", "CONIN$", "CONOUT$"})
        if (name == fixed)
            return true;
    // COM1 to COM9 and LPT1 to LPT9 are device names everywhere; the higher ones are named so too.
    return (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name.size() > 3 &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

}  // namespace

std::string OpenLogFile(const std::string& path, const std::string& device, std::FILE*& file)
{
    if (Upper(path) == Upper(device))
        return "is the serial device itself";
    if (DeviceName(path))
        return "is a device, not a file (a serial device would take the log's bytes, and its open can raise its "
               "lines)";
    file = std::fopen(path.c_str(), "a");
    return file ? std::string() : std::string(std::strerror(errno));
}

}  // namespace shutter
