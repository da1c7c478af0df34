// The windows on the accessibility bus: started once, at the program's start.
#pragma once

namespace fltk_backend {

// Puts the program on the accessibility bus when one is running (after the display is open):
// its dialogs and controls are served from then on, and what changes in them is announced each
// time the message loop is about to wait. Without a running bus, or with NO_AT_BRIDGE=1, it does
// nothing, and nothing else of the accessibility layer runs.
void StartAccessibility();

}  // namespace fltk_backend
