// Window records: the live-window table, each record's own messages, the functions over records.
#include "framework/fltk/window.h"

#include "framework/fltk/live_set.h"
#include "framework/fltk/text.h"

#include <FL/Fl_Widget.H>

#include <algorithm>

namespace fltk_backend {
namespace {

// Answers the Win32 window calls from records: a handle is a pointer to an HWND__, and a table
// lists the records that exist. The constructor enters a record and the destructor takes it out,
// so the calls that take a handle from outside look it up here first and answer 0, FALSE or
// nullptr for a stale or null one. Texts travel as messages through SendMessageA to the record's
// virtual Handle, which a window class may override. Visibility and enabled state live in flags
// beside the style word and are merged when the style is read.
LiveSet<HWND>& LiveWindows()
{
    // Built on first use, so a record created during another file's static initialisation still
    // finds the table ready.
    static LiveSet<HWND> windows;
    return windows;
}

// Null until SetPopupCloser is called; until then ClosePopup does nothing.
void (*g_closePopup)() = nullptr;
void (*g_windowGone)(HWND window) = nullptr;

// The style as GWL_STYLE gives it: with the window's current visibility and enabled state.
LONG_PTR CurrentStyle(HWND window)
{
    // The stored bits may be out of date, since Show and Enable change the flags alone. A stored
    // 0x10010000 (visible, tab stop) on a window now hidden and disabled reads back as 0x08010000.
    DWORD style = window->style & ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED);
    if (window->visible)
        style |= WS_VISIBLE;
    if (!window->enabled)
        style |= WS_DISABLED;
    return static_cast<LONG>(style);
}

}  // namespace

const std::vector<HWND>& LiveWindowList() { return LiveWindows().All(); }

bool IsLiveWindow(HWND window) { return LiveWindows().Contains(window); }

const char* ClassName(HWND window)
{
    switch (window->kind) {
    case Kind::Dialog:
        return "#32770";
    case Kind::Button:
        return "Button";
    case Kind::ComboBox:
        return "ComboBox";
    case Kind::Edit:
        return "Edit";
    case Kind::Static:
        return "Static";
    }
    // Reached only by a value outside the enumeration. With no default case above, the compiler
    // can warn when a new Kind lacks a name.
    return "";
}

// Goes to the top of the parent chain rather than the direct parent, so a combo box's edit field
// also reports to the dialog. The id is packed low and the code high: id 5 with code 1 gives
// 0x00010005. The dialog has handled the message by the time this returns; a window without a
// parent sends nothing.
void Notify(HWND control, WORD code)
{
    HWND top = control->TopLevel();
    if (top != control)
        SendMessageA(top, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

void SetPopupCloser(void (*close)()) { g_closePopup = close; }

void SetWindowGoneHook(void (*gone)(HWND window)) { g_windowGone = gone; }

void ClosePopup()
{
    if (g_closePopup != nullptr)
        g_closePopup();
}

}  // namespace fltk_backend

using namespace fltk_backend;

// ---- The window record ----------------------------------------------------------------------

HWND__::HWND__(Kind windowKind, HWND__* parentWindow, int controlId, DWORD windowStyle, DWORD windowExStyle)
    : kind(windowKind), parent(parentWindow), id(controlId), style(windowStyle), exStyle(windowExStyle)
{
    // The handle counts as live from here, before the derived constructor has run, so nothing may
    // call Widget() on it until that has finished.
    LiveWindows().Add(this);
}

HWND__::~HWND__()
{
    // Told before the removal, so the hook still finds the handle live and can read its fields.
    // The derived part is already destroyed, so the hook must not call Widget() or expect
    // overrides to run.
    if (g_windowGone != nullptr)
        g_windowGone(this);
    LiveWindows().Remove(this);
}

LRESULT HWND__::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETTEXT:
        return CopyOut(Text(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        // Bytes, not characters: a text of one "é" in UTF-8 counts 2.
        return static_cast<LRESULT>(Text().size());
    case WM_SETTEXT:
        SetText(lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
        return TRUE;
    default:
        return 0;
    }
}

void HWND__::Enable(bool enable)
{
    enabled = enable;
    // A disabled dialog only refuses input; a control also shows that it is disabled.
    if (kind == Kind::Dialog)
        return;
    if (enable)
        Widget()->activate();
    else
        Widget()->deactivate();
}

void HWND__::Show(bool show)
{
    // Only this window's own flag changes; children keep theirs, and IsWindowVisible combines them
    // by walking up the parents.
    visible = show;
    if (show)
        Widget()->show();
    else
        Widget()->hide();
}

void HWND__::Move(int x, int y, int width, int height) { Widget()->resize(x, y, width, height); }

void HWND__::Invalidate() { Widget()->redraw(); }

HWND__* HWND__::TopLevel()
{
    HWND__* window = this;
    while (window->parent != nullptr)
        window = window->parent;
    return window;
}

// Looks at the window's own flags, not its parents'. The bit means a tab stop on a control only;
// on a dialog the same value is WS_MAXIMIZEBOX.
bool HWND__::IsTabStop() const { return (style & WS_TABSTOP) != 0 && enabled && visible; }

// ---- Messages -------------------------------------------------------------------------------

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsLiveWindow(window) ? window->Handle(message, wParam, lParam) : 0;
}

// ---- Texts, state, relations ----------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsLiveWindow(dialog))
        return nullptr;
    // Searches direct children only; when ids repeat, the first in the list wins.
    for (HWND child : dialog->children)
        if (child->id == id)
            return child;
    return nullptr;
}

int GetWindowTextA(HWND window, LPSTR buffer, int bufferMax)
{
    // A dead handle makes SendMessageA return 0 without touching the buffer, so it is made an
    // empty string beforehand.
    if (buffer != nullptr && bufferMax > 0)
        buffer[0] = '\0';
    // A negative size is sent as 0; converted to the unsigned WPARAM it would become a huge one.
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(bufferMax > 0 ? bufferMax : 0),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND window) { return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)); }

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (!IsLiveWindow(window))
        return FALSE;
    // Read before the change, because the result is the earlier state and not success: TRUE means
    // the window was disabled.
    const BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->Enable(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowVisible(HWND window)
{
    if (!IsLiveWindow(window))
        return FALSE;
    for (HWND__* w = window; w != nullptr; w = w->parent)
        if (!w->visible)
            return FALSE;
    return TRUE;
}

HWND GetWindow(HWND window, UINT relation)
{
    if (!IsLiveWindow(window))
        return nullptr;
    switch (relation) {
    case GW_CHILD:
        return window->children.empty() ? nullptr : window->children.front();
    case GW_HWNDNEXT: {
        if (window->parent == nullptr)
            return nullptr;
        const auto& siblings = window->parent->children;
        auto at = std::find(siblings.begin(), siblings.end(), window);
        // The last child, or a window its parent does not list, has no next sibling. The first
        // test must come first, as stepping past end() is undefined.
        return at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
    }
    case GW_OWNER:
        return window->Owner();
    default:
        return nullptr;
    }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (!IsLiveWindow(window))
        return 0;
    if (index == GWL_STYLE)
        return CurrentStyle(window);
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(window->exStyle);
    // The remaining indexes are dialog fields; a control answers 0 for them.
    if (window->kind != Kind::Dialog)
        return 0;
    if (index == DWLP_USER)
        return window->user;
    if (index == DWLP_MSGRESULT)
        return window->msgResult;
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!IsLiveWindow(window))
        return 0;
    // Stays 0 for an index that is not handled, which a caller cannot tell from an earlier value
    // of 0.
    LONG_PTR previous = 0;
    const bool dialog = window->kind == Kind::Dialog;
    if (index == GWL_STYLE) {
        previous = CurrentStyle(window);
        // Replaces the stored word only. WS_VISIBLE or WS_DISABLED in the value neither shows nor
        // disables the window, and CurrentStyle masks both out when the style is next read.
        window->style = static_cast<DWORD>(value);
    } else if (index == GWL_EXSTYLE) {
        previous = window->exStyle;
        window->exStyle = static_cast<DWORD>(value);
    } else if (dialog && index == DWLP_USER) {
        previous = window->user;
        window->user = value;
    } else if (dialog && index == DWLP_MSGRESULT) {
        previous = window->msgResult;
        window->msgResult = value;
    }
    return previous;
}
