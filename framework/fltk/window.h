// The window record behind an HWND, and the messages the back end's classes exchange.
#pragma once

#include "framework/fltk/winapi.h"

#include <string>
#include <vector>

class Fl_Widget;

namespace fltk_backend {

enum class Kind { Dialog, Button, ComboBox, Edit, Static };

struct PaintState;

// Messages and answers between the dialog code and the controls, with Win32's values.
constexpr UINT WM_SETFONT = 0x0030;     // wParam: the dialog's const DialogFont*
constexpr UINT WM_GETDLGCODE = 0x0087;  // what keys a control wants, what it is
constexpr UINT EM_SETSEL = 0x00B1;      // wParam first, lParam last (-1: the end) of the selection
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// What a window is made from, as CREATESTRUCT says it: position and size in pixels inside the
// parent, and the window text (UTF-8), or a resource id for a text given as an ordinal.
struct CreateParams {
    HWND parent = nullptr;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    bool textIsId = false;
    WORD textId = 0;
};

}  // namespace fltk_backend

// A window: a dialog or one of its controls. Each window class overrides what it does itself.
struct HWND__ {
    HWND__(fltk_backend::Kind kind, HWND__* parent, int id, DWORD style, DWORD exStyle);
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    // The window's own processing of a message: a control's, or for a dialog its dialog
    // procedure followed by the default dialog procedure.
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    virtual Fl_Widget* Widget() const = 0;
    virtual std::string Text() const { return m_text; }
    virtual void SetText(const std::string& text) { m_text = text; }
    virtual void Enable(bool enable);
    virtual void Show(bool show);
    // Placement and drawing; a top-level window moves its frame, a combo box keeps its height.
    virtual void Move(int x, int y, int width, int height);
    virtual void Invalidate();
    // What only a top-level window (a dialog) has.
    virtual bool Iconic() const { return false; }
    virtual HWND Owner() const { return nullptr; }
    virtual HMENU SystemMenu(bool /*revert*/) { return nullptr; }
    virtual fltk_backend::PaintState* Paint() { return nullptr; }

    // The top-level window this one is in (itself for a dialog).
    HWND__* TopLevel();
    bool IsTabStop() const;

    const fltk_backend::Kind kind;
    HWND__* const parent;  // the dialog of a control, the combo box of its edit field
    int id;
    DWORD style;
    DWORD exStyle;
    bool enabled = true;
    bool visible = false;
    std::vector<HWND__*> children;  // in template order; owned by the dialog
    HWND__* focus = nullptr;        // a top-level window's control with the keyboard focus
    LONG_PTR user = 0;              // a dialog's DWLP_USER
    LONG_PTR msgResult = 0;         // a dialog's DWLP_MSGRESULT

protected:
    std::string m_text;
};

namespace fltk_backend {

bool IsLiveWindow(HWND window);
// Every live window, oldest first.
const std::vector<HWND>& LiveWindowList();
// The window's Win32 class name: "#32770", "Button", "ComboBox", "Edit", "Static".
const char* ClassName(HWND window);

// Sends WM_COMMAND with a control's notification to its dialog.
void Notify(HWND control, WORD code);

// The one popup open at a time (a dropped list) holds the pointer and keyboard; it closes without
// a choice when its dialog loses the keyboard, moves or is minimised. Its owner says how.
void SetPopupCloser(void (*close)());

// Told of each window record as it goes, as a Win32 event hook is told of EVENT_OBJECT_DESTROY:
// the accessibility layer, which keeps an object for each record it has shown.
void SetWindowGoneHook(void (*gone)(HWND window));
void ClosePopup();

}  // namespace fltk_backend
