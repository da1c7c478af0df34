// The system menu of a dialog: its entries, and the popup that shows them.
#pragma once

#include "framework/fltk/font.h"
#include "framework/fltk/menu.h"

namespace fltk_backend {

// A Windows dialog's entries: no size, minimise or maximise entries for a modal frame.
void ResetSystemMenu(HMENU__& menu);

// Pops `menu` up at a screen position in `window`'s font; a picked entry goes to `window` as
// WM_SYSCOMMAND.
void OpenSystemMenu(HWND window, const HMENU__& menu, const DialogFont& font, int screenX, int screenY);

}  // namespace fltk_backend
