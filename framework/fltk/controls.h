// The window classes' constructors, for the class table, and what their widgets share.
#pragma once

#include "framework/fltk/font.h"
#include "framework/fltk/window.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <memory>

namespace fltk_backend {

std::unique_ptr<HWND__> CreateButton(const CreateParams& params);
std::unique_ptr<HWND__> CreateComboBox(const CreateParams& params);
std::unique_ptr<HWND__> CreateEdit(const CreateParams& params);
std::unique_ptr<HWND__> CreateStatic(const CreateParams& params);

// A left click that the toolkit would also take from the other buttons; Win32 controls answer
// the left button only, and the rest reaches the dialog (its context menu).
inline bool IsNonLeftClick(int event)
{
    return (event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG) && Fl::event_button() != FL_LEFT_MOUSE;
}

// WM_SETFONT's font for a widget's label.
inline void UseDialogFont(Fl_Widget* widget, const DialogFont& font)
{
    widget->labelfont(static_cast<Fl_Font>(font.face));
    widget->labelsize(font.size);
}

// The font WM_SETFONT carries.
inline const DialogFont& FontOf(WPARAM wParam) { return *reinterpret_cast<const DialogFont*>(wParam); }

// Edit styles: ES_COMBO (as Wine names it) marks a combo box's own field.
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_COMBO = 0x0200;
constexpr DWORD ES_READONLY = 0x0800;

// The face of a field or list (COLOR_WINDOW).
constexpr Fl_Color kWindowColor = FL_WHITE;

}  // namespace fltk_backend
