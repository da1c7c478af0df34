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

std::vector<HWND>& LiveWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

std::vector<HMENU>& LiveMenus()
{
    static std::vector<HMENU> menus;
    return menus;
}

Dialog* AsDialog(HWND window)
{
    return IsLiveWindow(window) && window->kind == Kind::Dialog ? static_cast<Dialog*>(window) : nullptr;
}

Dialog* DialogOfPaint(HDC dc)
{
    for (HWND window : LiveWindows())
        if (window->kind == Kind::Dialog && &static_cast<Dialog*>(window)->paint.dc == dc)
            return static_cast<Dialog*>(window);
    return nullptr;
}

const HMENU__::Item* MenuItem(HMENU menu, UINT item, UINT flags)
{
    if (!IsLiveMenu(menu))
        return nullptr;
    if ((flags & MF_BYPOSITION) != 0)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (const HMENU__::Item& entry : menu->items)
        if ((entry.flags & MF_SEPARATOR) == 0 && entry.id == item)
            return &entry;
    return nullptr;
}

}  // namespace

int MulDivRound(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

int DialogFont::XPixels(int units) const
{
    return MulDivRound(units, avgWidth, 4);
}

int DialogFont::YPixels(int units) const
{
    return MulDivRound(units, height, 8);
}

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
    LiveWindows().push_back(this);
}

HWND__::~HWND__()
{
    auto& windows = LiveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

LRESULT HWND__::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETTEXT:
        return CopyOut(Text(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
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
    visible = show;
    if (show)
        Widget()->show();
    else
        Widget()->hide();
}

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
    return IsLiveWindow(window) ? window->Handle(message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != nullptr && !IsLiveWindow(window))
        return FALSE;
    PostedQueue().push_back({window, message, wParam, lParam});
    return TRUE;
}

// ---- Dialog items ---------------------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsLiveWindow(dialog))
        return nullptr;
    for (HWND child : dialog->children)
        if (child->id == id)
            return child;
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    return IsLiveWindow(window) && window->kind != Kind::Dialog ? window->id : 0;
}

// ---- Window state ---------------------------------------------------------------------------

int GetWindowTextA(HWND window, LPSTR buffer, int bufferMax)
{
    if (buffer != nullptr && bufferMax > 0)
        buffer[0] = '\0';
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(bufferMax > 0 ? bufferMax : 0),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND window)
{
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetClassNameA(HWND window, LPSTR buffer, int bufferMax)
{
    if (!IsLiveWindow(window))
        return 0;
    const char* name = "";
    switch (window->kind) {
    case Kind::Dialog: name = "#32770"; break;
    case Kind::Button: name = "Button"; break;
    case Kind::ComboBox: name = "ComboBox"; break;
    case Kind::Edit: name = "Edit"; break;
    case Kind::Static: name = "Static"; break;
    }
    return CopyOut(name, buffer, bufferMax);
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (!IsLiveWindow(window))
        return FALSE;
    const BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->Enable(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    return IsLiveWindow(window) && window->enabled ? TRUE : FALSE;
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

BOOL IsWindow(HWND window)
{
    return IsLiveWindow(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    Dialog* dialog = AsDialog(window);
    return dialog != nullptr && dialog->Iconic() ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command)
{
    if (!IsLiveWindow(window))
        return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    Dialog* dialog = AsDialog(window);
    switch (command) {
    case SW_HIDE:
        window->Show(false);
        break;
    case SW_MINIMIZE:
        if (dialog != nullptr) {
            if (!dialog->visible)
                dialog->Show(true);
            dialog->Minimize(true);
        }
        break;
    case SW_RESTORE:
        if (dialog != nullptr)
            dialog->Minimize(false);
        window->Show(true);
        break;
    default:
        if (!window->visible)
            window->Show(true);
        break;
    }
    return wasVisible;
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
        top->size_range(width, height, width, height);
        dialog->RestoreHints();
    } else if (window->kind == Kind::ComboBox) {
        widget->position(x, y);  // its height is the dropped list's; the box keeps its own
    } else {
        widget->resize(x, y, width, height);
    }
    if (repaint)
        InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

HWND GetFocus()
{
    Dialog* dialog = ActiveDialog();
    return dialog != nullptr && IsLiveWindow(dialog->Focus()) ? dialog->Focus() : nullptr;
}

HWND SetFocus(HWND window)
{
    HWND previous = GetFocus();
    if (!IsLiveWindow(window))
        return previous;
    Dialog* dialog = window->TopDialog();
    if (dialog == nullptr)
        return previous;
    // The dialog itself passes the focus on to its control that had it, or its first tab stop.
    if (window == dialog)
        window = IsLiveWindow(dialog->Focus()) ? dialog->Focus() : dialog->FirstTabStop();
    if (window != nullptr)
        dialog->SetFocusTo(window);
    return previous;
}

HWND GetParent(HWND window)
{
    if (!IsLiveWindow(window))
        return nullptr;
    if (Dialog* dialog = AsDialog(window))
        return dialog->Owner();
    return window->parent;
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

HWND FindWindowA(LPCSTR className, LPCSTR caption)
{
    if (className != nullptr && std::strcmp(className, "#32770") != 0)
        return nullptr;
    const auto& windows = LiveWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->kind == Kind::Dialog && (caption == nullptr || (*it)->Text() == caption))
            return *it;
    return nullptr;
}

LONG GetWindowLongA(HWND window, int index)
{
    if (!IsLiveWindow(window))
        return 0;
    switch (index) {
    case GWL_STYLE: {
        DWORD style = window->style & ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED);
        if (window->visible)
            style |= WS_VISIBLE;
        if (!window->enabled)
            style |= WS_DISABLED;
        return static_cast<LONG>(style);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    default:
        return static_cast<LONG>(GetWindowLongPtrA(window, index));
    }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return GetWindowLongA(window, index);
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
    LONG_PTR previous = 0;
    if (index == GWL_STYLE) {
        previous = GetWindowLongA(window, index);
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

BOOL InvalidateRect(HWND window, LPCRECT, BOOL)
{
    if (!IsLiveWindow(window))
        return FALSE;
    if (Dialog* dialog = AsDialog(window))
        dialog->Invalidate();
    else
        window->Widget()->redraw();
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    if (!IsLiveWindow(window))
        return FALSE;
    Fl::flush();
    return TRUE;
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
    if (!IsLiveMenu(menu) || (flags & ~supported) != 0)
        return FALSE;
    if ((flags & MF_SEPARATOR) != 0)
        menu->items.push_back({flags, 0, std::string()});
    else
        menu->items.push_back({flags, idNewItem, newItem != nullptr ? newItem : ""});
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    return IsLiveMenu(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    if (!IsLiveMenu(menu) || position < 0 || static_cast<std::size_t>(position) >= menu->items.size())
        return static_cast<UINT>(-1);
    const HMENU__::Item& item = menu->items[static_cast<std::size_t>(position)];
    return (item.flags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const HMENU__::Item* entry = MenuItem(menu, item, flags);
    if (entry == nullptr)
        return static_cast<UINT>(-1);
    return entry->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags)
{
    const HMENU__::Item* entry = MenuItem(menu, item, flags);
    if (entry == nullptr)
        return 0;
    if (buffer == nullptr)
        return static_cast<int>(entry->text.size());
    return CopyOut(entry->text, buffer, bufferMax);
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
    paint->hdc = &dialog->paint.dc;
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
        Fl::screen_xywh(x, y, w, h, 0);
        return index == SM_CXSCREEN ? w : h;
    }
    // Icon sizes follow the display's scale, as Windows' do with its DPI.
    case SM_CXICON:
    case SM_CYICON:
        return Scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return Scaled(16);
    default:
        return 0;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Xlib, Xft, fontconfig, FreeType and FLTK keep their caches and display state until the process
// exits; a leak check of any program on this back end should not report them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libXrender.so\nleak:libXcursor.so\nleak:libXi.so\nleak:libXext.so\n";
}
#endif
