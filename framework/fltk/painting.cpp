// Painting: BeginPaint and EndPaint on a window's paint context, and drawing icons through it.
#include "framework/fltk/paint.h"

#include "framework/fltk/icon.h"
#include "framework/fltk/resources.h"
#include "framework/fltk/window.h"

#include <FL/Fl_RGB_Image.H>

using namespace fltk_backend;

namespace {

// Stands in for the Win32 paint calls on toolkit windows. BeginPaint hands out the address of the
// HDC__ held inside the window's own PaintState, so no context is allocated, and DrawIcon finds
// that state again by searching the live windows for the address. EndPaint just clears the open
// flag.
PaintState* PaintOf(HWND window) { return IsLiveWindow(window) ? window->Paint() : nullptr; }

PaintState* PaintOfContext(HDC dc)
{
    // The handle is compared, not read through, so an unknown HDC ends in nullptr.
    for (HWND window : LiveWindowList())
        if (PaintState* paint = window->Paint(); paint != nullptr && &paint->dc == dc)
            return paint;
    return nullptr;
}

}  // namespace

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    PaintState* state = PaintOf(window);
    if (state == nullptr || paint == nullptr)
        return nullptr;
    *paint = PAINTSTRUCT{};
    state->dc.window = window;
    state->open = true;
    paint->hdc = &state->dc;
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*)
{
    PaintState* state = PaintOf(window);
    if (state == nullptr)
        return FALSE;
    state->open = false;
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    PaintState* state = dc != nullptr ? PaintOfContext(dc) : nullptr;
    if (state == nullptr || !IsLiveIcon(icon))
        return FALSE;
    // Recorded before the drawing test, so the icon and its position are kept even when nothing
    // reaches the screen.
    state->lastIcon = icon;
    state->lastIconX = x;
    state->lastIconY = y;
    // Only the toolkit's own drawing reaches the screen; a minimised window shows nothing.
    if (state->drawing)
        if (Fl_RGB_Image* image = icon->Drawable(GetSystemMetrics(SM_CXICON)))
            image->draw(x, y);
    return TRUE;
}
