// CString: the framework's 8-bit string.
#include "framework/afxwin.h"

#include <cstdarg>
#include <cstdio>

CString::CString(const char* text) : m_text(text ? text : "") {}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A va_list is used up by one pass, so measuring works on a copy and args stays fresh for the
    // real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        m_text.clear();
    } else {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
        // The old text is replaced only after formatting, so an argument may point into this same
        // string.
        m_text = std::move(text);
    }
    va_end(args);
}

BOOL CString::LoadString(UINT id)
{
    // A string-table entry holds at most 65535 characters; most are short, so try small first.
    for (int capacity = 256; capacity <= 65536; capacity *= 16) {
        std::string buffer(static_cast<std::size_t>(capacity), '\0');
        const int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer.data(), capacity);
        if (length <= 0) {
            m_text.clear();
            return FALSE;
        }
        // A longer string is cut to capacity - 1 characters, so that length may mean truncation:
        // 255 from the 256-byte buffer is retried with 4096, while 254 is accepted as complete.
        if (length < capacity - 1) {
            buffer.resize(static_cast<std::size_t>(length));
            m_text = std::move(buffer);
            return TRUE;
        }
    }
    m_text.clear();
    return FALSE;
}
