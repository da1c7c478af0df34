// Control characters escaped for one-line messages.
#include "exposure/printable.h"

#include <cstdio>

namespace exposure {

// Copies text byte by byte, putting visible escapes in place of control characters. Other bytes
// from 0x20 up pass unchanged, so ordinary UTF-8 stays readable. A backslash is not escaped, so
// the result is for display and cannot be reliably turned back.
std::string Printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls come in UTF-8 as 0xC2 0x80..0x9F: a terminal obeys them as well.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (c >= 0x20 && c != 0x7F && !c1) {
            shown += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case '\n':
            shown += "\\n";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\r':
            shown += "\\r";
            break;
        case 0x1B:
            shown += "\\e";
            break;
        default: {
            char escaped[8];
            // For C1 the index also moves past the second byte, so the pair 0xC2 0x9B gives a
            // single "\x9B".
            const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : c;
            std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
            shown += escaped;
        }
        }
    }
    return shown;
}

}  // namespace exposure
