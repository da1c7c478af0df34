// What the console's control handler and the sleep share on Windows: the event a cancel sets.
#pragma once

#include <windows.h>

namespace shutter {

// Manual-reset, set by the first cancel request and never reset.
HANDLE CancelEvent();

}  // namespace shutter
