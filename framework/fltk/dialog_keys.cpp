// Dialog keyboard handling: Tab, Enter, Escape, Space, the menu keys, and a control's own keys.
#include "framework/fltk/dialog_keys.h"

#include "framework/fltk/focus.h"
#include "framework/fltk/window.h"

#include <algorithm>
#include <vector>

namespace fltk_backend {
namespace {

LRESULT DialogCode(HWND control) { return control != nullptr ? SendMessageA(control, WM_GETDLGCODE, 0, 0) : 0; }

// The command a key stands for, sent the way a click on that button would send it.
bool Command(HWND dialog, int commandId)
{
    HWND source = GetDlgItem(dialog, commandId);
    if (source == nullptr || source->enabled)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(commandId, BN_CLICKED), reinterpret_cast<LPARAM>(source));
    return true;
}

bool NextTabStop(HWND dialog, HWND control, bool shift)
{
    std::vector<HWND> stops;
    for (HWND child : dialog->children)
        if (child->IsTabStop())
            stops.push_back(child);
    if (stops.empty())
        return true;
    auto at = std::find(stops.begin(), stops.end(), control);
    std::size_t next = 0;
    if (at == stops.end())
        next = shift ? stops.size() - 1 : 0;
    else
        next = (static_cast<std::size_t>(at - stops.begin()) + (shift ? stops.size() - 1 : 1)) % stops.size();
    SetFocusTo(dialog, stops[next]);
    return true;
}

}  // namespace

bool DialogKeyDown(HWND dialog, HWND target, int virtualKey, bool shift, bool alt)
{
    // The dialog's control the key is for: a combo box for its field.
    HWND control = target;
    while (control != nullptr && control->parent != nullptr && control->parent != dialog)
        control = control->parent;
    if (control == dialog)
        control = nullptr;
    const LRESULT code = DialogCode(control);

    switch (virtualKey) {
    case VK_TAB:
        if (alt)
            return false;
        return NextTabStop(dialog, control, shift);
    case VK_RETURN: {
        if (alt)
            return false;
        // A focused push button is the one Enter presses.
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            if (control->enabled)
                Notify(control, BN_CLICKED);
            return true;
        }
        const LRESULT defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        return Command(dialog, HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK);
    }
    case VK_ESCAPE:
        return Command(dialog, IDCANCEL);
    case VK_SPACE:
        if (alt) {
            SendMessageA(dialog, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
            return true;
        }
        if ((code & DLGC_BUTTON) != 0) {
            SendMessageA(control, WM_KEYDOWN, VK_SPACE, 0);  // the click comes with the release
            return true;
        }
        return false;
    case VK_F10:
        if (!shift)
            return false;
        [[fallthrough]];
    case VK_APPS:
        // The desktop's context-menu keys: the menu a right-click opens.
        SendMessageA(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog), static_cast<LPARAM>(-1));
        return true;
    case VK_F4:
        if (alt) {
            SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        [[fallthrough]];
    case VK_UP:
    case VK_DOWN:
        // The control's own keys: whether it used one is its answer.
        if ((code & DLGC_WANTARROWS) == 0)
            return false;
        return SendMessageA(control, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 0) != 0;
    default:
        return false;
    }
}

bool DialogKeyUp(HWND dialog, HWND target, int virtualKey)
{
    if (virtualKey != VK_SPACE || target == nullptr || target->TopLevel() != dialog ||
        (DialogCode(target) & DLGC_BUTTON) == 0)
        return false;
    return SendMessageA(target, WM_KEYUP, VK_SPACE, 0) != 0;
}

}  // namespace fltk_backend
