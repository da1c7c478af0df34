// The FLTK back end's Win32 functions that only tests call, over the back end's own records.
#include "tests/support/test_winapi.h"

#include "framework/fltk/dialog_window.h"
#include "framework/fltk/focus.h"
#include "framework/fltk/menu.h"
#include "framework/fltk/message.h"
#include "framework/fltk/text.h"
#include "framework/fltk/window.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace fltk_backend;

namespace {

Dialog* AsDialog(HWND window)
{
    return IsLiveWindow(window) && window->kind == Kind::Dialog ? static_cast<Dialog*>(window) : nullptr;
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

// Timers run by the modal loop between posted messages, through the loop's hooks.
struct Timer {
    HWND window;
    UINT_PTR id;
    double seconds;
    TIMERPROC proc;
    bool due = false;
};
std::vector<std::unique_ptr<Timer>> g_timers;
UINT_PTR g_nextThreadTimer = 0x7FF0;

// Keeps the toolkit's wait from blocking while a timer is due and the modal loop has not run it.
void WhileTimersDue(void*) {}

void TimerFired(void* data)
{
    auto* timer = static_cast<Timer*>(data);
    timer->due = true;
    Fl::repeat_timeout(timer->seconds, TimerFired, data);
    // The toolkit runs an expired timeout inside its next wait and then blocks there until the
    // timeout after it: without an idle callback the modal loop would see this timer only when
    // some later event or timeout came, a whole period late for a lone repeating timer.
    if (!Fl::has_idle(WhileTimersDue))
        Fl::add_idle(WhileTimersDue);
}

bool RunDueTimer()
{
    for (const auto& timer : g_timers) {
        if (!timer->due)
            continue;
        timer->due = false;
        const Timer copy = *timer;  // the procedure may kill its own timer
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto ms = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        if (copy.proc != nullptr)
            copy.proc(copy.window, WM_TIMER, copy.id, ms);
        else if (copy.window != nullptr && IsLiveWindow(copy.window))
            copy.window->Handle(WM_TIMER, copy.id, 0);
        return true;
    }
    Fl::remove_idle(WhileTimersDue);
    return false;
}

void KillTimersOf(HWND window)
{
    for (HWND child : window->children)
        KillTimersOf(child);
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if ((*it)->window == window) {
            Fl::remove_timeout(TimerFired, it->get());
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

int GetDlgCtrlID(HWND window) { return IsLiveWindow(window) && window->kind != Kind::Dialog ? window->id : 0; }

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetClassNameA(HWND window, LPSTR buffer, int bufferMax)
{
    if (!IsLiveWindow(window))
        return 0;
    return CopyOut(ClassName(window), buffer, bufferMax);
}

BOOL IsWindowEnabled(HWND window) { return IsLiveWindow(window) && window->enabled ? TRUE : FALSE; }

BOOL IsWindow(HWND window) { return IsLiveWindow(window) ? TRUE : FALSE; }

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

HWND GetFocus()
{
    Dialog* dialog = ActiveDialog();
    return dialog != nullptr && IsLiveWindow(dialog->Focus()) ? dialog->Focus() : nullptr;
}

HWND GetForegroundWindow()
{
    if (fl_display == nullptr)
        return nullptr;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    // Events that came before the answer are still to be handled: once they are, the program has
    // seen all the manager did to show the window, as a Windows program has when it is in front.
    if (XQLength(fl_display) > 0)
        return nullptr;
    for (Dialog* dialog : ModalDialogs()) {
        Fl_Window* window = dialog->Widget()->as_window();
        if (window != nullptr && window->shown() && fl_xid(window) == focus)
            return dialog;
    }
    return nullptr;
}

HWND SetFocus(HWND window)
{
    HWND previous = GetFocus();
    FocusWindow(window);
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

HWND FindWindowA(LPCSTR className, LPCSTR caption)
{
    if (className != nullptr && std::strcmp(className, "#32770") != 0)
        return nullptr;
    const auto& windows = LiveWindowList();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->kind == Kind::Dialog && (caption == nullptr || (*it)->Text() == caption))
            return *it;
    return nullptr;
}

int GetMenuItemCount(HMENU menu) { return IsLiveMenu(menu) ? static_cast<int>(menu->items.size()) : -1; }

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

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc)
{
    if (window != nullptr && !IsLiveWindow(window))
        return 0;
    LoopHooks& hooks = ModalLoopHooks();
    hooks.runDue = RunDueTimer;
    hooks.modalEnded = KillTimersOf;
    const double seconds = std::max<UINT>(elapseMs, 10) / 1000.0;  // Win32's shortest period
    for (const auto& timer : g_timers)
        if (timer->window == window && timer->id == id) {
            Fl::remove_timeout(TimerFired, timer.get());
            timer->seconds = seconds;
            timer->proc = timerProc;
            timer->due = false;
            Fl::add_timeout(seconds, TimerFired, timer.get());
            return window != nullptr ? (id != 0 ? id : 1) : id;
        }
    // A thread timer gets an id of its own; a window's timer keeps the caller's.
    const UINT_PTR newId = window == nullptr ? g_nextThreadTimer++ : id;
    g_timers.push_back(std::make_unique<Timer>(Timer{window, newId, seconds, timerProc}));
    Fl::add_timeout(seconds, TimerFired, g_timers.back().get());
    return window != nullptr ? (id != 0 ? id : 1) : newId;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it)
        if ((*it)->window == window && (*it)->id == id) {
            Fl::remove_timeout(TimerFired, it->get());
            g_timers.erase(it);
            return TRUE;
        }
    return FALSE;
}
