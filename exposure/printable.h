// Outside text (a device name, a value from a command line) made safe to echo in a one-line
// message: control characters shown escaped, so a message never spans lines or moves a cursor.
#pragma once

#include <string>
#include <string_view>

namespace exposure {

// "\n" for a newline, "\t", "\r", "\e" and "\xNN" for the rest of C0, DEL and C1; the rest as given.
std::string Printable(std::string_view text);

}  // namespace exposure
