// Checks and limits for text coming into an edit field from the clipboard or a drop.
#include "framework/fltk/text_input.h"

#include <cstring>

namespace fltk_backend {

// Vets text that comes from outside and cuts it to size. CheckedPaste rejects a NUL or malformed
// UTF-8 and keeps the first line; LongestFittingPrefix shortens a text by whole characters, using
// CodePoints and PrefixOfCodePoints. Those two count the bytes that are not continuation bytes
// (10xxxxxx), which is right only for well-formed text, so validation has to come first.
bool IsValidUtf8(const char* text, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t code = 0, minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;  // a continuation byte where a character starts, or 0xF8..0xFF
        }
        // Keeps the loop below inside the buffer: a lead byte 0xE2 needs two more, so with two
        // bytes left in all, 2 <= 2 rejects it.
        if (length - i <= extra)
            return false;  // cut short by the end
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
        // form must reach.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> CheckedPaste(const char* text, int length)
{
    if (length < 0 || (text == nullptr && length > 0))
        return std::nullopt;
    // `text` may be null here, so this returns before memchr and the string constructor see it.
    if (length == 0)
        return std::string();
    const auto size = static_cast<std::size_t>(length);
    if (std::memchr(text, '\0', size) != nullptr || !IsValidUtf8(text, size))
        return std::nullopt;
    std::string line(text, size);
    // A single-line control keeps the first line, as Win32's does.
    if (const std::size_t newline = line.find('\n'); newline != std::string::npos) {
        line.erase(newline);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return line;
}

std::size_t CodePoints(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string PrefixOfCodePoints(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    // Stops at the lead byte of the character after the last one kept: for "aéb" and a count of 2
    // that is index 3, giving "aé".
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            return text.substr(0, i);
    return text;
}

std::string LongestFittingPrefix(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    // Binary search over the number of characters kept: [low] fits, [high] does not.
    std::size_t low = 0, high = CodePoints(text);
    // With five characters of which three fit, it tries 2, 3 and 4 and ends with low = 3. The
    // empty prefix is never tested, yet it is the result when nothing longer fits.
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(PrefixOfCodePoints(text, middle)))
            low = middle;
        else
            high = middle;
    }
    return PrefixOfCodePoints(text, low);
}

}  // namespace fltk_backend
