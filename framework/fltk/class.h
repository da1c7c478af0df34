// The window class table: a window made by its class name, as CreateWindowEx finds a class.
#pragma once

#include "framework/fltk/window.h"

#include <memory>

namespace fltk_backend {

// A control of the class named `className` (compared without case); nullptr for a class the back
// end does not provide. Its widget is not yet in any group.
std::unique_ptr<HWND__> CreateWindowOfClass(const char* className, const CreateParams& params);

}  // namespace fltk_backend
