// Window placement: client and screen rectangles, moving, and whether a window is minimised.
#include "framework/fltk/window.h"

#include <FL/Fl_Widget.H>

using namespace fltk_backend;

BOOL IsIconic(HWND window) { return IsLiveWindow(window) && window->Iconic() ? TRUE : FALSE; }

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
    // The window's own record, as Windows keeps it: where the program put it, and where the
    // manager's notices since have moved it (the window's own, and its frame's: DialogWindow).
    // It changes only as the program takes in events, so two calls in one step agree.
    const Fl_Widget* top = window->TopLevel()->Widget();
    *rect = RECT{top->x(), top->y(), top->x() + top->w(), top->y() + top->h()};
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
