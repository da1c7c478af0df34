// A dialog's record and its top-level window on the desktop.
#pragma once

#include "framework/fltk/font.h"
#include "framework/fltk/menu.h"
#include "framework/fltk/paint.h"
#include "framework/fltk/window.h"

#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string>
#include <vector>

namespace fltk_backend {

class Dialog;

// The dialog's top-level window: draws through the dialog procedure and hands the right-click on
// its background to the dialog as a context-menu request.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(int w, int h, Dialog& owner) : Fl_Double_Window(w, h), m_owner(owner) {}
    Dialog& Owner() const { return m_owner; }
    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;
    void draw() override;
    // Whether the program gave the window its place (the toolkit then asks the manager for it).
    bool AsksForPlace() const { return force_position() != 0; }

    // A reparenting manager moves the frame it put the window in, and the window's place on the
    // screen changes with no event for the window itself where the manager sends no synthetic
    // ConfigureNotify (ICCCM asks for one; Weston's does not). So the frame's own moves are
    // watched, and the window's record follows them as it follows the window's own.
    void WatchFrame();                           // after the window was reparented or mapped
    void FrameConfigured(unsigned long window);  // a ConfigureNotify of X window `window`, maybe the frame

private:
    Dialog& m_owner;
    unsigned long m_frame = 0;  // the X window of the manager's frame it sits in, once watched
};

class Dialog : public HWND__ {
public:
    // nullptr when the template holds a control the back end cannot make (dialog.cpp).
    static std::unique_ptr<Dialog> Create(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc);
    ~Dialog() override;

    // The dialog procedure, then the default dialog procedure (dialog.cpp).
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs the dialog until EndDialog: WM_INITDIALOG, owner disabled, the modal loop (dialog.cpp).
    INT_PTR RunModal(LPARAM initParam);
    void End(INT_PTR result);
    bool Ended() const { return m_ended; }
    HMENU SystemMenu(bool revert) override;

    // The dialog procedure alone; its BOOL answer.
    INT_PTR CallProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return m_proc != nullptr ? m_proc(this, message, wParam, lParam) : FALSE;
    }

    // Its window on the desktop (dialog_window.cpp).
    Fl_Widget* Widget() const override;
    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override;
    void Show(bool show) override;
    void Move(int x, int y, int width, int height) override;
    void Invalidate() override;
    bool Iconic() const override;
    HWND Owner() const override { return m_owner; }
    PaintState* Paint() override { return &m_paint; }

    void RequestActivation() { m_activatePending = true; }
    void TryActivate();
    void Minimize(bool minimize);
    bool TakePendingPaint();
    void PaintThroughProc();
    void ApplyIcons();

    HWND Focus() const { return focus; }
    DialogWindow* Window() const { return m_window.get(); }

    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

private:
    Dialog(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, const DialogFont& font);
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);

    DLGPROC m_proc;
    HWND m_owner;
    DialogFont m_font;
    PaintState m_paint;
    std::vector<std::unique_ptr<HWND__>> m_controls;
    std::unique_ptr<DialogWindow> m_window;  // after the controls: the widgets go first
    std::unique_ptr<HMENU__> m_sysMenu;
    bool m_ended = false;
    INT_PTR m_result = 0;
    bool m_minimized = false;
    bool m_paintPending = false;
    bool m_activatePending = false;
};

// The modal dialogs, innermost last: the one being run by the innermost modal loop is active.
std::vector<Dialog*>& ModalDialogs();
// The dialog being run by the innermost modal loop, nullptr outside any.
Dialog* ActiveDialog();

}  // namespace fltk_backend
