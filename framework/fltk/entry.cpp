// The Linux program's entry: the framework's start-up, with the command line left unread.
#include "framework/wintypes.h"

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Arguments, the toolkit's own options among them, change nothing: they never reach FLTK.
int main()
{
    char commandLine[] = "";
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
