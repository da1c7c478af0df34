// A dialog's keyboard handling, as IsDialogMessage does it.
#pragma once

#include "framework/fltk/winapi.h"

namespace fltk_backend {

// A key pressed while `target` (the focused control for the toolkit's own key events) is in
// `dialog`; true if the dialog used it.
bool DialogKeyDown(HWND dialog, HWND target, int virtualKey, bool shift, bool alt);
// The same for a key's release.
bool DialogKeyUp(HWND dialog, HWND target, int virtualKey);

}  // namespace fltk_backend
