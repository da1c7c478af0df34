// The window, menu and painting functions of the Win32 subset on the FLTK back end's records.
#include "framework/fltk/window.h"

#include "framework/fltk/scale.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fltk_backend {
namespace {

// Built on the first call, so a window created during static initialisation still finds the list
// ready. Only the window record's constructor and destructor change it.
std::vector<HWND>& LiveWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

// Unlike windows, menus don't enter themselves here; RegisterMenu adds and removes them.
std::vector<HMENU>& LiveMenus()
{
    static std::vector<HMENU> menus;
    return menus;
}

// The liveness test must come first: reading kind through the handle of a destroyed window would
// touch freed memory.
Dialog* AsDialog(HWND window)
{
    return IsLiveWindow(window) && window->kind == Kind::Dialog ? static_cast<Dialog*>(window) : nullptr;
}

// A paint handle is the address of the dc member inside a dialog's own record, so its dialog is
// found by comparing addresses. The handle itself is not read, and an unknown one gives nullptr.
Dialog* DialogOfPaint(HDC dc)
{
    for (HWND window : LiveWindows())
        if (window->kind == Kind::Dialog && &static_cast<Dialog*>(window)->paint.dc == dc)
            return static_cast<Dialog*>(window);
    return nullptr;
}

}  // namespace

// Multiplies in double, so the product can't overflow an int. lround takes halves away from zero:
// 5 * 6 / 4 is 7.5 and gives 8, and -7.5 gives -8.
int MulDivRound(int value, int numerator, int denominator)
{
    // Win32's MulDiv also answers -1 here.
    if (denominator == 0)
        return -1;
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// A horizontal dialog unit is a quarter of the font's average character width: with avgWidth 6, 50
// units are 300 / 4 = 75 pixels.
int DialogFont::XPixels(int units) const
{
    return MulDivRound(units, avgWidth, 4);
}

// A vertical unit is an eighth of the font's height: with height 13, 14 units are 182 / 8 = 22.75,
// rounded to 23 pixels.
int DialogFont::YPixels(int units) const
{
    return MulDivRound(units, height, 8);
}

// This is the list itself, not a copy. Creating or destroying a window changes it, so a loop that
// may do either must run over a copy.
const std::vector<HWND>& LiveWindowList()
{
    return LiveWindows();
}

// Compares the pointer without following it, so a handle may be tested after its window has gone.
// The functions here rely on that before they touch a record.
bool IsLiveWindow(HWND window)
{
    if (window == nullptr)
        return false;
    const auto& windows = LiveWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool IsLiveMenu(HMENU menu)
{
    if (menu == nullptr)
        return false;
    const auto& menus = LiveMenus();
    return std::find(menus.begin(), menus.end(), menu) != menus.end();
}

// Removal takes out every entry equal to the menu and does nothing for one that isn't listed.
void RegisterMenu(HMENU menu, bool live)
{
    auto& menus = LiveMenus();
    if (live)
        menus.push_back(menu);
    else
        menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}

}  // namespace fltk_backend

using namespace fltk_backend;

// ---- The window record ----------------------------------------------------------------------

HWND__::HWND__(Kind windowKind, HWND__* parentWindow, int controlId, DWORD windowStyle, DWORD windowExStyle)
    : kind(windowKind), parent(parentWindow), id(controlId), style(windowStyle), exStyle(windowExStyle)
{
    // The base constructor runs first, so the window is already listed while its derived part is
    // still being built and its overrides are not yet in effect.
    LiveWindows().push_back(this);
}

// Runs after the derived destructor, so the window still counts as live while that one works.
HWND__::~HWND__()
{
    auto& windows = LiveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

// The shared fallback for the text messages. It goes through the virtual Text and SetText, so a
// class that keeps its text elsewhere needs to override only those.
LRESULT HWND__::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETTEXT:
        return CopyOut(Text(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        // Counts bytes without the terminator; a UTF-8 character of two bytes counts as two.
        return static_cast<LRESULT>(Text().size());
    case WM_SETTEXT:
        // A null pointer clears the text; building a std::string from null would be undefined.
        SetText(lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
        return TRUE;
    default:
        return 0;
    }
}

void HWND__::Enable(bool enable)
{
    // Recorded before the dialog's early return, because IsTabStop and CurrentStyle read this flag
    // for dialogs too.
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
    // This is the window's own flag only. A control shown inside a hidden dialog has it set, yet
    // IsWindowVisible answers FALSE.
    visible = show;
    if (show)
        Widget()->show();
    else
        Widget()->hide();
}

// Starts at the window itself, so a dialog returns itself, while a combo box's edit field climbs
// through the combo box to the dialog. Gives nullptr if the chain holds no dialog.
Dialog* HWND__::TopDialog()
{
    HWND__* window = this;
    while (window != nullptr && window->kind != Kind::Dialog)
        window = window->parent;
    return static_cast<Dialog*>(window);
}

bool HWND__::IsTabStop() const
{
    return (style & WS_TABSTOP) != 0 && enabled && visible;
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handling is synchronous: the answer is ready on return. A null or dead window gives 0, which
    // looks the same as an unhandled message.
    return IsLiveWindow(window) ? window->Handle(message, wParam, lParam) : 0;
}

bool fltk_backend::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is accepted, for messages that belong to no window. Liveness is checked at the
    // time of posting only.
    if (window != nullptr && !IsLiveWindow(window))
        return false;
    PostedQueue().push_back({window, message, wParam, lParam});
    return true;
}

// ---- Dialog items ---------------------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsLiveWindow(dialog))
        return nullptr;
    // Looks at direct children only, and the first match wins when several share an id.
    for (HWND child : dialog->children)
        if (child->id == id)
            return child;
    return nullptr;
}

// ---- Window state ---------------------------------------------------------------------------

int GetWindowTextA(HWND window, LPSTR buffer, int bufferMax)
{
    // Emptied first, so the caller gets an empty string and not old contents when the window is
    // dead.
    if (buffer != nullptr && bufferMax > 0)
        buffer[0] = '\0';
    // A negative size would become a huge WPARAM, so it is sent as 0.
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(bufferMax > 0 ? bufferMax : 0),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND window)
{
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

// Reads the record without a liveness test, so the caller must pass a live window.
const char* fltk_backend::ClassName(HWND window)
{
    const char* name = "";
    // With no default label, the compiler can warn when a new Kind has no name here.
    switch (window->kind) {
    case Kind::Dialog: name = "#32770"; break;
    case Kind::Button: name = "Button"; break;
    case Kind::ComboBox: name = "ComboBox"; break;
    case Kind::Edit: name = "Edit"; break;
    case Kind::Static: name = "Static"; break;
    }
    return name;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (!IsLiveWindow(window))
        return FALSE;
    // Win32 returns the earlier state, not success, so it must be read before Enable changes it.
    // Disabling an enabled window twice gives FALSE, then TRUE.
    const BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->Enable(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowVisible(HWND window)
{
    if (!IsLiveWindow(window))
        return FALSE;
    // One hidden ancestor is enough to make the window invisible.
    for (HWND__* w = window; w != nullptr; w = w->parent)
        if (!w->visible)
            return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND window)
{
    Dialog* dialog = AsDialog(window);
    return dialog != nullptr && dialog->Iconic() ? TRUE : FALSE;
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
    Dialog* dialog = window->TopDialog();
    if (dialog == nullptr)
        return FALSE;
    dialog->GetScreenRect(rect);
    // A control's position is relative to the dialog, so the dialog's corner is added: with the
    // dialog at 100, a control at 20 and 80 wide spans 120 to 200.
    if (window != dialog) {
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
    Fl_Widget* widget = window->Widget();
    if (Dialog* dialog = AsDialog(window)) {
        auto* top = static_cast<Fl_Window*>(dialog->Widget());
        top->resize(x, y, width, height);
        // Equal minimum and maximum sizes keep the user from resizing the dialog. They must follow
        // each new size, or the old limits would remain.
        top->size_range(width, height, width, height);
        // Must come after size_range, in which FLTK writes window-manager hints of its own.
        dialog->RestoreHints();
    } else if (window->kind == Kind::ComboBox) {
        widget->position(x, y);  // its height is the dropped list's; the box keeps its own
    } else {
        widget->resize(x, y, width, height);
    }
    if (repaint)
        Invalidate(window);
    return TRUE;
}

HWND fltk_backend::FocusedWindow()
{
    Dialog* dialog = ActiveDialog();
    // The remembered control may have been destroyed since, so it is tested before it is handed
    // out.
    return dialog != nullptr && IsLiveWindow(dialog->Focus()) ? dialog->Focus() : nullptr;
}

void fltk_backend::FocusWindow(HWND window)
{
    if (!IsLiveWindow(window))
        return;
    Dialog* dialog = window->TopDialog();
    if (dialog == nullptr)
        return;
    // The dialog itself passes the focus on to its control that had it, or its first tab stop.
    if (window == dialog)
        window = IsLiveWindow(dialog->Focus()) ? dialog->Focus() : dialog->FirstTabStop();
    // Still null when the dialog has no tab stop to offer; the focus then stays as it was.
    if (window != nullptr)
        dialog->SetFocusTo(window);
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
        // The last sibling has no next, nor has a window its parent doesn't list.
        return at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
    }
    case GW_OWNER:
        if (Dialog* dialog = AsDialog(window))
            return dialog->Owner();
        return nullptr;
    default:
        return nullptr;
    }
}

namespace {

// The style as GWL_STYLE gives it: with the window's current visibility and enabled state.
LONG_PTR CurrentStyle(HWND window)
{
    // The stored bits may be out of date, so both are cleared and set again from the flags. A
    // window created with WS_VISIBLE and hidden later reports the bit as clear.
    DWORD style = window->style & ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED);
    if (window->visible)
        style |= WS_VISIBLE;
    if (!window->enabled)
        style |= WS_DISABLED;
    return static_cast<LONG>(style);
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (!IsLiveWindow(window))
        return 0;
    if (index == GWL_STYLE)
        return CurrentStyle(window);
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(window->exStyle);
    // The remaining indexes exist for dialogs only; a control answers 0.
    Dialog* dialog = AsDialog(window);
    if (dialog == nullptr)
        return 0;
    if (index == DWLP_USER)
        return dialog->user;
    if (index == DWLP_MSGRESULT)
        return dialog->msgResult;
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!IsLiveWindow(window))
        return 0;
    // Stays 0 for an index not known here, which the caller can't tell from an old value of 0.
    LONG_PTR previous = 0;
    if (index == GWL_STYLE) {
        previous = CurrentStyle(window);
        // Only stores the bits. WS_VISIBLE and WS_DISABLED neither show nor disable anything this
        // way, but a changed WS_TABSTOP counts from the next IsTabStop call.
        window->style = static_cast<DWORD>(value);
    } else if (index == GWL_EXSTYLE) {
        previous = window->exStyle;
        window->exStyle = static_cast<DWORD>(value);
    } else if (Dialog* dialog = AsDialog(window); dialog != nullptr && index == DWLP_USER) {
        previous = dialog->user;
        dialog->user = value;
    } else if (dialog != nullptr && index == DWLP_MSGRESULT) {
        previous = dialog->msgResult;
        dialog->msgResult = value;
    }
    return previous;
}

// For anything but a live dialog the handle is followed untested, so callers check it first, as
// MoveWindow does.
void fltk_backend::Invalidate(HWND window)
{
    if (Dialog* dialog = AsDialog(window))
        dialog->Invalidate();
    else
        window->Widget()->redraw();
}

// ---- Menus ----------------------------------------------------------------------------------

HMENU GetSystemMenu(HWND window, BOOL revert)
{
    Dialog* dialog = AsDialog(window);
    return dialog != nullptr ? dialog->SystemMenu(revert != FALSE) : nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    constexpr UINT supported = MF_SEPARATOR | MF_GRAYED | MF_DISABLED;
    // MF_STRING is 0 and so passes. A flag outside the set, such as MF_BYPOSITION, refuses the
    // whole item and leaves the menu unchanged.
    if (!IsLiveMenu(menu) || (flags & ~supported) != 0)
        return FALSE;
    // A separator drops whatever id and text the caller gave.
    if ((flags & MF_SEPARATOR) != 0)
        menu->items.push_back({flags, 0, std::string()});
    else
        menu->items.push_back({flags, idNewItem, newItem != nullptr ? newItem : ""});
    return TRUE;
}

// ---- Painting and metrics -------------------------------------------------------------------

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    Dialog* dialog = AsDialog(window);
    if (dialog == nullptr || paint == nullptr)
        return nullptr;
    *paint = PAINTSTRUCT{};
    dialog->paint.dc.window = dialog;
    dialog->paint.open = true;
    // The handle points into the dialog's record, so it needs no release, must not outlive the
    // dialog, and is the same at each call.
    paint->hdc = &dialog->paint.dc;
    // The whole client area is reported, not just the damaged part.
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*)
{
    Dialog* dialog = AsDialog(window);
    if (dialog == nullptr)
        return FALSE;
    dialog->paint.open = false;
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    Dialog* dialog = dc != nullptr ? DialogOfPaint(dc) : nullptr;
    if (dialog == nullptr || !IsLiveIcon(icon))
        return FALSE;
    // Noted even when nothing is drawn below, so the record tells what the dialog procedure asked
    // for last.
    dialog->paint.lastIcon = icon;
    dialog->paint.lastIconX = x;
    dialog->paint.lastIconY = y;
    // Only the toolkit's own drawing reaches the screen; a minimised window shows nothing.
    if (dialog->paint.drawing)
        if (Fl_RGB_Image* image = icon->Drawable(GetSystemMetrics(SM_CXICON)))
            image->draw(x, y);
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        if (!EnsureDisplay())
            return 0;
        int x = 0, y = 0, w = 0, h = 0;
        // Screen 0 alone, not the area of all monitors together.
        Fl::screen_xywh(x, y, w, h, 0);
        return index == SM_CXSCREEN ? w : h;
    }
    // Icon sizes follow the display's scale, as Windows' do with its DPI.
    case SM_CXICON:
    case SM_CYICON:
        // 32 and 16 are Windows' large and small icon sizes at 96 DPI.
        return Scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return Scaled(16);
    default:
        return 0;
    }
}
