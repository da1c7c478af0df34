// Window placement: client and screen rectangles, moving, and whether a window is minimised.
#include "framework/fltk/window.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Fl_Widget.H>

using namespace fltk_backend;

BOOL IsIconic(HWND window)
{
    return IsLiveWindow(window) && window->Iconic() ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (!IsLiveWindow(window) || rect == nullptr)
        return FALSE;
    const Fl_Widget* widget = window->Widget();
    *rect = RECT{0, 0, widget->w(), widget->h()};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (!IsLiveWindow(window) || rect == nullptr)
        return FALSE;
    // A top-level window's position is on the screen; a control's is inside its window.
    // Where the server has the window once the manager has shown it, as Windows has it: a manager
    // that moves a frame tells the client nothing of it (ICCCM's synthetic ConfigureNotify is not
    // sent by every one), so the toolkit's record can be a frame's offset behind.
    Fl_Widget* top = window->TopLevel()->Widget();
    Fl_Window* topWindow = top->as_window();
    const ScreenPoint origin = topWindow != nullptr ? ScreenOrigin(topWindow) : ScreenPoint{top->x(), top->y()};
    *rect = RECT{origin.x, origin.y, origin.x + top->w(), origin.y + top->h()};
    if (window != window->TopLevel()) {
        const Fl_Widget* widget = window->Widget();
        const LONG x = rect->left + widget->x(), y = rect->top + widget->y();
        *rect = RECT{x, y, x + widget->w(), y + widget->h()};
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    if (!IsLiveWindow(window))
        return FALSE;
    window->Move(x, y, width, height);
    if (repaint)
        window->Invalidate();
    return TRUE;
}
