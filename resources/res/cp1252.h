// Code page 1252, the one table both programs' resource texts go through: bytes to UTF-16 and back.
#pragma once

#include <string>

namespace res {

// The character byte `b` stands for, as Windows' MultiByteToWideChar(1252, 0, ...) gives it: the
// five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// controls of the same value, so every byte has a character and comes back unchanged.
char16_t Cp1252ToUnicode(unsigned char b);

// The byte for `c`; '?' for a character outside the code page.
char UnicodeToCp1252(char16_t c);

// UTF-16 to code page 1252; a surrogate pair (one character, never in the code page) is one '?'.
std::string ToCp1252(const std::u16string& text);

// Code page 1252 to UTF-8, for the toolkit.
std::string Cp1252ToUtf8(const std::string& text);

}  // namespace res
