// The comm API as port/ sees it: Win32's own on Windows, the termios stand-in elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/comm_posix.h"
#endif
