// Window texts between code pages and callers' buffers.
#pragma once

#include "framework/fltk/winapi.h"

#include <string>

namespace fltk_backend {

// Win32 keeps 8-bit window texts in the system code page; the back end's is UTF-8, the toolkit's
// own. Resource texts come in code page 1252.
std::string Cp1252ToUtf8(const std::string& text);

// Copies `text` into a caller's buffer the Win32 way: truncated, always terminated; the count
// copied, without the terminator.
int CopyOut(const std::string& text, LPSTR buffer, int bufferMax);

}  // namespace fltk_backend
