// The dialog and control records of the FLTK back end: what each Win32 window class does with
// its messages, and the dialog manager (template, focus, keyboard, system menu, modal run).
#pragma once

#include "framework/fltk/backend.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class Fl_Button;
class Fl_Input;
class Fl_Box;
class Fl_Group;

namespace fltk_backend {

class DialogWindow;
class DropList;
class ComboGroup;

// Creates the control for one template item inside `dialog`'s window; nullptr for a window
// class the back end does not provide (which makes dialog creation fail, as on Win32).
std::unique_ptr<HWND__> CreateControl(Dialog& dialog, const res::DialogItem& item);

class Button : public HWND__ {
public:
    Button(Dialog& dialog, const res::DialogItem& item);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    std::string Text() const override;
    void SetText(const std::string& text) override;

    bool IsPushButton() const;
    bool IsDefault() const;
    bool IsCheckBox() const;
    // As a click by the user: an automatic check box toggles, then the dialog is told.
    void Click();
    // The toolkit has already changed the widget's state: only tell the dialog.
    void Clicked();
    // Space pushes the button and its release clicks it, once however long it is held.
    void SpaceDown();
    bool SpaceUp();  // true if it clicked
    void CancelSpace();

private:
    Fl_Button* m_button;
    bool m_spaceDown = false;
};

class Static : public HWND__ {
public:
    Static(Dialog& dialog, const res::DialogItem& item);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    void SetText(const std::string& text) override;
    bool IsIcon() const;

private:
    Fl_Box* m_box;
};

class Edit : public HWND__ {
public:
    // A standalone edit control, or (with a combo box as parent) the combo box's field.
    Edit(HWND__* parentWindow, Fl_Input* input, int id, DWORD style);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void SelectAll();

private:
    Fl_Input* m_input;
};

class ComboBox : public HWND__ {
public:
    ComboBox(Dialog& dialog, const res::DialogItem& item);
    ~ComboBox() override;
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void Enable(bool enable) override;

    Edit* Field() const { return m_edit.get(); }
    const std::vector<std::string>& Entries() const { return m_entries; }
    int Selection() const { return m_selection; }
    // Puts entry `index` into the field (-1: none, field emptied).
    void Select(int index);
    void Step(int delta);
    // The first entry that `text` begins, ignoring case; -1 for none or an empty text.
    int FindPrefix(const std::string& text) const;
    bool IsDropped() const;
    void ShowList(bool show);
    int DroppedHeight() const { return m_droppedHeight; }

private:
    ComboGroup* m_group;
    std::unique_ptr<Edit> m_edit;
    std::unique_ptr<DropList> m_list;
    std::vector<std::string> m_entries;
    int m_selection = -1;
    int m_droppedHeight;
};

class Dialog : public HWND__ {
public:
    // nullptr when the template holds a control the back end cannot make.
    static std::unique_ptr<Dialog> Create(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc);
    ~Dialog() override;

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    Fl_Widget* Widget() const override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void Show(bool show) override;

    // Runs the dialog until EndDialog: WM_INITDIALOG, owner disabled, the modal loop.
    INT_PTR RunModal(LPARAM initParam);
    void End(INT_PTR result);
    bool Ended() const { return m_ended; }

    // The dialog procedure alone; its BOOL answer.
    INT_PTR CallProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The dialog manager's keyboard handling for a key aimed at `target` (the focused control
    // for the toolkit's own key events); true if it used the key.
    bool TranslateKey(HWND target, int virtualKey, bool shift, bool alt);
    // The same for a key's release.
    bool TranslateKeyUp(HWND target, int virtualKey);

    HWND Focus() const { return m_focus; }
    void SetFocusTo(HWND control);
    void NoteFocus(HWND control) { m_focus = control; }
    // Puts the toolkit's keyboard focus where the dialog's is.
    void SyncToolkitFocus();
    HWND FirstTabStop() const;
    HWND Child(int id) const;

    HMENU SystemMenu(bool revert);
    void OpenSystemMenu(int screenX, int screenY);

    void RequestActivation() { m_activatePending = true; }
    void TryActivate();
    void Minimize(bool minimize);
    bool Iconic() const;
    void Invalidate();
    bool TakePendingPaint();
    void PaintThroughProc();

    void GetScreenRect(RECT* rect) const;
    // Puts the window-manager hints back after the toolkit rewrote them.
    void RestoreHints();

    const DialogFont& Font() const { return m_font; }
    DialogWindow* Window() const { return m_window.get(); }
    HWND Owner() const { return m_owner; }

    LONG_PTR user = 0;
    LONG_PTR msgResult = 0;
    PaintState paint;

private:
    Dialog(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, const DialogFont& font);
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);
    void ApplyIcons();
    void ResetSystemMenu();

    DLGPROC m_proc;
    HWND m_owner;
    DialogFont m_font;
    std::vector<std::unique_ptr<HWND__>> m_controls;
    std::unique_ptr<DialogWindow> m_window;  // after the controls: the widgets go first
    std::unique_ptr<HMENU__> m_sysMenu;
    HWND m_focus = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    bool m_ended = false;
    INT_PTR m_result = 0;
    bool m_minimized = false;
    bool m_paintPending = false;
    bool m_activatePending = false;
};

// Messages waiting for the modal loop (PostMessageA), in order.
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::deque<PostedMessage>& PostedQueue();

// What the modal loop runs when no posted message waits (true if it ran something), and what it
// is told when a modal dialog ends: the tests' timers, none in the program.
struct LoopHooks {
    bool (*runDue)() = nullptr;
    void (*modalEnded)(HWND dialog) = nullptr;
};
LoopHooks& ModalLoopHooks();

// Closes the open drop list, if any, without a choice: its dialog lost the keyboard, moved or
// was minimised.
void CloseDropLists();

// Sends WM_COMMAND with a control's notification to its dialog.
void Notify(HWND__* control, WORD code);

}  // namespace fltk_backend
