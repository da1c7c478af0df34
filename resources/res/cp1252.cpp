// Code page 1252: 0x80..0x9F from a table, the rest is ISO 8859-1.
#include "resources/res/cp1252.h"

namespace res {
namespace {

// Indexed by byte minus 0x80, and searched the other way by UnicodeToCp1252, so an entry's
// position is its meaning and the order must stay.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t Cp1252ToUnicode(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b); }

char UnicodeToCp1252(char16_t c)
{
    // These ranges map to themselves. The gap 0x80..0x9F goes to the table: 0x0081 is found at
    // index 1 and returns byte 0x81, but 0x0080 is not in it and becomes '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(static_cast<unsigned char>(c));
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::string ToCp1252(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // An unpaired surrogate fails this test and still gives one '?' below, without swallowing
        // the unit after it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            out.push_back('?');
        } else {
            out.push_back(UnicodeToCp1252(c));
        }
    }
    return out;
}

std::string Cp1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps bytes from 0x80 up positive where plain char is signed.
    for (unsigned char b : text) {
        // No table entry needs more than three UTF-8 bytes: 0x80 gives 0x20AC, written as E2 82
        // AC.
        const char32_t u = Cp1252ToUnicode(b);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

}  // namespace res
