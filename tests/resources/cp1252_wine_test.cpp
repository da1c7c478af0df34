// The program's one code page 1252 table against Windows' own conversion (Wine's
// MultiByteToWideChar and WideCharToMultiByte), byte by byte over all 256 bytes.
#include "resources/res/cp1252.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Checks the code page table in both directions against the system's conversion functions, one
// byte at a time. The first test compares each byte's character with the one the system gives; the
// second takes the table's character back to a byte through both the system and the program.
TEST(Cp1252, EveryByteIsTheCharacterWindowsGives)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t wide = 0;
        ASSERT_EQ(MultiByteToWideChar(1252, 0, &byte, 1, &wide, 1), 1) << "byte " << b;
        EXPECT_EQ(static_cast<unsigned>(res::Cp1252ToUnicode(static_cast<unsigned char>(b))),
                  static_cast<unsigned>(wide))
            << "byte 0x" << std::hex << b;
    }
}

TEST(Cp1252, EveryCharacterOfTheTableGoesBackToItsByte)
{
    for (int b = 0; b < 256; ++b) {
        const wchar_t wide = static_cast<wchar_t>(res::Cp1252ToUnicode(static_cast<unsigned char>(b)));
        char byte = 0;
        BOOL lossy = FALSE;
        // The lossy flag is set when a default character had to be substituted, so a wrong table
        // entry cannot pass as a question mark.
        ASSERT_EQ(WideCharToMultiByte(1252, 0, &wide, 1, &byte, 1, nullptr, &lossy), 1);
        EXPECT_FALSE(lossy) << "byte 0x" << std::hex << b;
        EXPECT_EQ(static_cast<unsigned char>(byte), b);
        EXPECT_EQ(static_cast<unsigned char>(res::UnicodeToCp1252(static_cast<char16_t>(wide))), b);
    }
}

}  // namespace
