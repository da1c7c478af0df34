// What the window manager is told and asked about a dialog's window: the X11 details FLTK lacks.
#pragma once

#include "platform/posix/win32_base_types.h"

class Fl_Window;

namespace fltk_backend {

struct FrameHints {
    DWORD style = 0;      // the window's Win32 style, which says what its caption offers
    DWORD exStyle = 0;
    Fl_Window* owner = nullptr;
    bool modal = false;
};

// The _MOTIF_WM_HINTS a Win32 style stands for, in the positive form (functions and decorations
// listed, not "all but"): flags, functions, decorations.
struct MotifHints {
    long flags, functions, decorations;
};
MotifHints MotifHintsFor(DWORD style);

// Shows `window`; a new X window gets its hints before the window manager sees it.
void ShowFramed(Fl_Window* window, const FrameHints& hints);
// The toolkit rewrites _MOTIF_WM_HINTS on each change of the size range; this puts ours back.
void RestoreMotifHints(Fl_Window* window, DWORD style);

// Whether a window manager runs on the display (an EWMH supporting check that holds).
bool WindowManagerRunning();
bool WindowManagerSupports(const char* atomName);

// Whether `window` has the X input focus.
bool HasInputFocus(Fl_Window* window);
// Asks for the keyboard to go to `window`: of the window manager where one runs, else it is
// given directly, as no one else would.
void Activate(Fl_Window* window);
// Hands `window` to the window manager's keyboard move; false where none offers one.
bool BeginKeyboardMove(Fl_Window* window);

// Takes the pointer and keyboard for `popup` (an override-redirect window); false if the server
// refused either.
bool GrabInput(Fl_Window* popup);
// Lets both go again (the toolkit's own release carries an older time, which the server ignores
// after GrabInput's).
void ReleaseInput();

}  // namespace fltk_backend
