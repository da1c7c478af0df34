// Window texts: code page 1252 to the toolkit's UTF-8 (the program's one table), and copies into callers' buffers.
#include "framework/fltk/text.h"

#include "resources/res/cp1252.h"

#include <algorithm>

namespace fltk_backend {

std::string Cp1252ToUtf8(const std::string& text) { return res::Cp1252ToUtf8(text); }

int CopyOut(const std::string& text, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace fltk_backend
