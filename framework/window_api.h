// The Win32 names and values of what the framework and the dialogs touch: Windows' own headers
// on Windows, the FLTK back end's declarations of the same subset elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#else
#include "framework/fltk/winapi.h"
#endif
