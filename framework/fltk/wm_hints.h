// What the window manager is told and asked about a dialog's window: the X11 details FLTK lacks.
#pragma once

#include "platform/win32_base_types.h"

class Fl_Window;

namespace fltk_backend {

struct FrameHints {
    DWORD style = 0;  // the window's Win32 style, which says what its caption offers
    DWORD exStyle = 0;
    Fl_Window* owner = nullptr;
    bool modal = false;
    bool placed = false;  // the window asks for its place on the screen (USPosition)
};

// The _MOTIF_WM_HINTS a Win32 style stands for, in the positive form (functions and decorations
// listed, not "all but"): flags, functions, decorations.
struct MotifHints {
    long flags, functions, decorations;
};
MotifHints MotifHintsFor(DWORD style);

// Shows `window`; a new X window gets its hints before the window manager sees it.
void ShowFramed(Fl_Window* window, const FrameHints& hints);
// Once a window ShowFramed showed has the keyboard (the manager has shown it by then): what had
// to wait for the manager's own placing (its owner, under a manager that places an owned window
// by its own rule), and its states again where the manager wrote away those it does not know.
void FinishFraming(Fl_Window* window);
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
// Whether the window manager moves a window from the keyboard when asked.
bool KeyboardMoveOffered();
// Hands `window` to the window manager's keyboard move; false where none offers one. Until the
// manager ends the move, the keys are its own: SwallowKeyOfMove says which to drop.
bool BeginKeyboardMove(Fl_Window* window);
// Whether the key event being dispatched (FL_KEYDOWN, FL_KEYUP, FL_SHORTCUT) belongs to a
// manager's keyboard move and must reach neither the dialog nor its controls. Some managers (KWin)
// hold only the pointer during the move, so the keys that steer and end it also come to us.
bool SwallowKeyOfMove(int event);
// Whether the key event being dispatched is a repeat or the release of a key pressed in a window
// of ours that has gone since: an About box that closes on Return's press hands the keyboard to
// its owner while the key is still down, and the key's repeats must not press the owner's default
// button too.
bool SwallowKeyOfGoneWindow(int event);

// Before `from` (which may hold the keyboard) goes, gives the keyboard to `to`, its owner: a
// client that has the focus may move it among its own windows (ICCCM), so the keys typed next
// reach the owner even where the manager is slow to act, or deaf to _NET_ACTIVE_WINDOW.
void PassFocus(Fl_Window* from, Fl_Window* to);

// Takes the pointer and keyboard for `popup` (an override-redirect window); false if the server
// refused either.
bool GrabInput(Fl_Window* popup);
// Lets both go again (the toolkit's own release carries an older time, which the server ignores
// after GrabInput's).
void ReleaseInput();

}  // namespace fltk_backend
