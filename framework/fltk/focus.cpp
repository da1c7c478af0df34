// Keyboard focus inside a top-level window, with the toolkit's focus kept on the same widget.
#include "framework/fltk/focus.h"

#include "framework/fltk/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

namespace fltk_backend {

void FocusWindow(HWND window)
{
    if (!IsLiveWindow(window))
        return;
    HWND top = window->TopLevel();
    if (top->kind != Kind::Dialog)
        return;
    // The dialog itself passes the focus on to its control that had it, or its first tab stop.
    if (window == top)
        window = IsLiveWindow(top->focus) ? top->focus : FirstTabStop(top);
    if (window != nullptr)
        SetFocusTo(top, window);
}

void SetFocusTo(HWND top, HWND control)
{
    // A combo box's focus is its field's, as the combo box passes it on.
    if (control != nullptr && !control->children.empty())
        control = control->children.front();
    top->focus = control;
    if (control != nullptr && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0)
        SendMessageA(control, EM_SETSEL, 0, -1);
    SyncToolkitFocus(top);
}

void NoteFocus(HWND control) { control->TopLevel()->focus = control; }

void SyncToolkitFocus(HWND top)
{
    HWND focus = top->focus;
    Fl_Window* window = top->Widget()->as_window();
    if (focus == nullptr || window == nullptr || !window->shown() || !IsLiveWindow(focus))
        return;
    Fl_Widget* widget = focus->Widget();
    if (Fl::focus() != widget)
        widget->take_focus();
}

HWND FirstTabStop(HWND top)
{
    for (HWND control : top->children)
        if (control->IsTabStop())
            return control;
    return nullptr;
}

}  // namespace fltk_backend
