// Paint contexts: the state behind an HDC between BeginPaint and EndPaint.
#pragma once

#include "framework/fltk/winapi.h"

struct HDC__ {
    HWND window = nullptr;
};

namespace fltk_backend {

// A paint context is live between BeginPaint and EndPaint; drawing reaches the screen only while
// the window is being drawn by the toolkit.
struct PaintState {
    HDC__ dc;
    bool open = false;
    bool drawing = false;  // inside the toolkit's draw of this window
    int lastIconX = 0, lastIconY = 0;
    HICON lastIcon = nullptr;
};

}  // namespace fltk_backend
