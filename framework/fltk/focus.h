// The keyboard focus inside a top-level window, and the toolkit's focus kept with it.
#pragma once

#include "framework/fltk/winapi.h"

namespace fltk_backend {

// Gives `window` the keyboard focus in its top-level window, as SetFocus does (the top-level
// window itself: its control that had it, or its first tab stop).
void FocusWindow(HWND window);
// Gives `control` of `top` the focus: a control with a field of its own passes it on to that
// field, and a control that keeps a selection has its whole text selected.
void SetFocusTo(HWND top, HWND control);
// The toolkit moved its focus to `control` (a click): its top-level window follows.
void NoteFocus(HWND control);
// Puts the toolkit's keyboard focus where `top`'s is.
void SyncToolkitFocus(HWND top);
HWND FirstTabStop(HWND top);

}  // namespace fltk_backend
