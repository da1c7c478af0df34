// The Linux program's entry: the framework's start-up, with the command line left unread.
#include "framework/fltk/accessibility.h"
#include "framework/fltk/display.h"
#include "framework/fltk/winapi.h"

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Arguments, the toolkit's own options among them, change nothing: they never reach FLTK.
int main()
{
    // Without a display the dialog cannot be made and the program would end as if closed by the
    // user; the shell is told it failed (the back end has said why).
    if (!fltk_backend::EnsureDisplay())
        return 1;
    fltk_backend::StartAccessibility();
    char commandLine[] = "";
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
