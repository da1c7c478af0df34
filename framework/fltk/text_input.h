// Text arriving in an edit field from outside (clipboard, drop): checked and limited.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace fltk_backend {

// A single-line Win32 edit control's default limit, in characters.
constexpr std::size_t kEditTextLimit = 32767;

// Whether `length` bytes at `text` are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF). Reads no byte past `length`.
bool IsValidUtf8(const char* text, std::size_t length);

// Pasted bytes as a single-line field takes them: nullopt for text that is no text (a NUL,
// malformed UTF-8, a negative length); otherwise its first line.
std::optional<std::string> CheckedPaste(const char* text, int length);

// Characters (code points) of well-formed UTF-8.
std::size_t CodePoints(const std::string& text);
// The first `count` characters of well-formed UTF-8.
std::string PrefixOfCodePoints(const std::string& text, std::size_t count);
// The longest prefix (whole characters) of `text` for which `fits` holds; `fits` must hold for
// every prefix of one that fits.
std::string LongestFittingPrefix(const std::string& text, const std::function<bool(const std::string&)>& fits);

}  // namespace fltk_backend
