// Why an open failed on Windows: the error CreateFileA left.
#include "exposure/open_error.h"

#include "exposure/printable.h"

#include <windows.h>

namespace exposure {

// Returned unchanged: a bare COM10 stays bare, and WhyOpenFailed hints at the prefix instead.
std::string DevicePath(const std::string& device) { return device; }

std::string NoModemLines(const std::string& device)
{
    return device + ": no modem-control lines: RTS and DTR do not move (a port without them?)";
}

namespace {

// Windows opens COM1 to COM9 by their bare names only; COM10 and above need the \\.\ prefix.
bool NeedsDevicePrefix(const std::string& device)
{
    // The shortest name that needs the prefix has five characters, so COM9 stops here; so does a
    // mixed-case Com10.
    if (device.size() < 5 || (device.compare(0, 3, "COM") != 0 && device.compare(0, 3, "com") != 0))
        return false;
    for (std::size_t i = 3; i < device.size(); ++i)
        if (device[i] < '0' || device[i] > '9')
            return false;
    // A leading zero rules the name out: COM10 passes, COM01 does not.
    return device[3] != '0';
}

}  // namespace

std::string WhyOpenFailed(const std::string& name)
{
    // Must stay ahead of every other call: building the strings below may replace the thread's
    // last error.
    const DWORD error = GetLastError();  // OpenPort returns straight after CreateFileA fails
    const std::string device = Printable(name);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        // The prefix test takes the raw name, while the text shows only the Printable form.
        return device + ": no such device" +
               (NeedsDevicePrefix(name) ? " (COM10 and above need \\\\.\\ before the name: \\\\.\\" + device + ")"
                                        : "");
    case ERROR_ACCESS_DENIED:
        return device + ": access denied: another program has it open, or it is not yours to open";
    case ERROR_SHARING_VIOLATION:
        return device + ": another program has it open";
    default:
        break;
    }
    char text[256] = "";
    // No insert arguments are passed, so placeholders in the system's text must be left alone. If
    // the call fails, the text stays empty and the error number is shown.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    // System messages usually end in a full stop and a line break, which would spoil a one-line
    // message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return device + ": " + (message.empty() ? "error " + std::to_string(error) : message);
}

}  // namespace exposure
