// Win32 device names to Linux device paths.
#include "platform/posix/device_name.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace comm_posix {
namespace {

struct DeviceFamily {
    std::string_view win32_prefix;  // upper case
    std::string_view linux_prefix;
    bool takes_dot_prefix;  // also named as \\.\<name>
};

constexpr DeviceFamily kFamilies[] = {
    {"COM", "/dev/ttyS", true},
    {"LPT", "/dev/lp", false},
};

constexpr std::string_view kDotPrefix = "\\\\.\\";

bool StartsWithNoCase(std::string_view text, std::string_view upper_prefix)
{
    if (text.size() < upper_prefix.size())
        return false;
    for (std::size_t i = 0; i < upper_prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != upper_prefix[i])
            return false;
    return true;
}

// A unit number: decimal, from 1, without a leading zero, small enough to name a device.
std::optional<std::uint32_t> UnitNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9 || digits[0] == '0')
        return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// Windows drops trailing spaces and dots from a path before it looks the name up (a \\?\ path
// alone is taken as written), so "COM1 ", "COM1." and "\\.\COM1 " open COM1.
std::string_view WithoutTrailingSpacesAndDots(std::string_view name)
{
    const std::size_t end = name.find_last_not_of(" .");
    return end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1);
}

}  // namespace

std::string DevicePath(std::string_view name)
{
    for (const DeviceFamily& family : kFamilies) {
        std::string_view rest = name;
        if (family.takes_dot_prefix && rest.substr(0, kDotPrefix.size()) == kDotPrefix)
            rest.remove_prefix(kDotPrefix.size());
        rest = WithoutTrailingSpacesAndDots(rest);
        if (!StartsWithNoCase(rest, family.win32_prefix))
            continue;
        if (auto unit = UnitNumber(rest.substr(family.win32_prefix.size())))
            return std::string(family.linux_prefix) + std::to_string(*unit - 1);
    }
    return std::string(name);
}

}  // namespace comm_posix
