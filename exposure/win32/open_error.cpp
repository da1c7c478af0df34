// Why an open failed on Windows: the error CreateFileA left.
#include "app/shutter/open_error.h"

#include <windows.h>

namespace shutter {

std::string DevicePath(const std::string& device) { return device; }

std::string WhyOpenFailed(const std::string& device)
{
    const DWORD error = GetLastError();  // OpenPort returns straight after CreateFileA fails
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return device + ": no such device (COM10 and above need \\\\.\\ before the name)";
    case ERROR_ACCESS_DENIED:
        return device + ": access denied: another program has it open, or it is not yours to open";
    case ERROR_SHARING_VIOLATION:
        return device + ": another program has it open";
    default:
        break;
    }
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return device + ": " + (message.empty() ? "error " + std::to_string(error) : message);
}

}  // namespace shutter
