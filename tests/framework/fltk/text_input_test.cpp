// Text coming into an edit field from outside: which bytes are text, what a single-line field
// keeps of it, and how much of it fits.
#include "framework/fltk/text_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using fltk_backend::CheckedPaste;
using fltk_backend::CodePoints;
using fltk_backend::LongestFittingPrefix;
using fltk_backend::PrefixOfCodePoints;

// Each malformed case, given to the toolkit's field as it was, made it read past the end.
TEST(PastedText, IsRefusedWholeUnlessItIsWellFormedTextAndKeepsItsFirstLine)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
        std::string kept;
    };
    const Case cases[] = {
        {"a device name", "/dev/ttyUSB0", true, "/dev/ttyUSB0"},
        {"nothing", "", true, ""},
        {"two lines", "Com3\r\nCom4\n", true, "Com3"},
        {"a bare line feed first", "\nCom4", true, ""},
        {"two- to four-byte characters",
         "\xC3\xA9"
         "\xE2\x82\xAC"
         "\xF0\x9F\x98\x80",
         true,
         "\xC3\xA9"
         "\xE2\x82\xAC"
         "\xF0\x9F\x98\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"a lead byte at the end", "Com\xC3", false, ""},
        {"a cut three-byte sequence", "Com\xE2\x82", false, ""},
        {"a cut four-byte sequence", "Com\xF0\x9F\x98", false, ""},
        {"a lone continuation byte",
         "\x80"
         "Com",
         false, ""},
        {"a lead byte before ASCII",
         "\xC3"
         "A",
         false, ""},
        {"an overlong slash", "\xC0\xAF", false, ""},
        {"an overlong three-byte NUL", "\xE0\x80\x80", false, ""},
        {"a surrogate", "\xED\xA0\x80", false, ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, ""},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false, ""},
        {"0xFF bytes", std::string(4096, '\xFF'), false, ""},
        {"a NUL inside", std::string("Com1\0Com2", 9), false, ""},
    };
    for (const Case& c : cases) {
        // A copy on the heap followed by one continuation byte, the end of a character cut short:
        // a check that read that byte would take the cut one as whole; a sanitizer sees any read
        // further on.
        const std::unique_ptr<char[]> bytes(new char[c.bytes.size() + 1]);
        c.bytes.copy(bytes.get(), c.bytes.size());
        bytes[c.bytes.size()] = '\x80';
        const auto checked = CheckedPaste(c.bytes.empty() ? nullptr : bytes.get(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(checked.has_value(), c.accepted) << c.what;
        if (checked && c.accepted) {
            EXPECT_EQ(*checked, c.kept) << c.what;
        }
    }
    EXPECT_FALSE(CheckedPaste("Com1", -1).has_value()) << "a negative length";
}

TEST(PastedText, KeepsTheLongestPrefixThatFitsInWholeCharacters)
{
    const std::string wide(65536, 'W');
    const auto tenChars = [](const std::string& text) { return CodePoints(text) <= 10; };
    EXPECT_EQ(LongestFittingPrefix(wide, tenChars), std::string(10, 'W'));
    EXPECT_EQ(LongestFittingPrefix("short", tenChars), "short");
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three two-byte characters
    EXPECT_EQ(LongestFittingPrefix(accents, [](const std::string& t) { return t.size() <= 5; }), "\xC3\xA9\xC3\xA9")
        << "a character is kept whole or not at all";
    EXPECT_EQ(LongestFittingPrefix(wide, [](const std::string&) { return false; }), "");
    EXPECT_EQ(PrefixOfCodePoints(accents, 1), "\xC3\xA9");
    EXPECT_EQ(PrefixOfCodePoints(accents, 9), accents);
}

}  // namespace
