// What changed in the dialogs since the accessibility bus was last told, told as ATK's signals.
#pragma once

namespace fltk_backend {

// Compares every shown dialog and its controls with what was announced last and emits the
// differences in the order a screen reader reads them: windows opened, deactivated, activated,
// the focus, the other states, names and texts, then windows closed.
void AnnounceChanges();

}  // namespace fltk_backend
