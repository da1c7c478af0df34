// The accessible objects ATK sees: the application, one per window record, a combo box's list.
#pragma once

#include "framework/fltk/winapi.h"

#include <atk/atk.h>

#include <vector>

namespace fltk_backend {

// The application: its children are the dialogs on the screen. Made on the first call.
AtkObject* ApplicationAccessible();
// The dialogs the application shows, oldest first.
std::vector<HWND> ShownDialogs();
// The object of a live window record, made on the first call; the table keeps a reference.
AtkObject* AccessibleOf(HWND window);
// The object of `window` if one was made, else nullptr.
AtkObject* ExistingAccessibleOf(HWND window);
// The record is going: its object (and its list's) answers as defunct from now on.
void DetachAccessible(HWND window);
// The record an object stands for (nullptr for the application, a list, an entry, a defunct one).
HWND WindowOf(AtkObject* object);
// Makes every object type, so that the bridge finds their interfaces' signals.
void RegisterAccessibleTypes();

}  // namespace fltk_backend
