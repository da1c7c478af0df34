// The console on Windows: its screen buffer's window width, looked at again on every update
// (a console resize sends no signal).
#include "app/shutter/terminal.h"

#include <io.h>
#include <windows.h>

namespace shutter {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalWidth(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!GetConsoleScreenBufferInfo(console, &info))
        return 80;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool TakeResized() { return true; }

}  // namespace shutter
