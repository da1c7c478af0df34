// Menu records: the live menus and the items AppendMenuA adds.
#include "framework/fltk/menu.h"

#include "framework/fltk/live_set.h"

namespace fltk_backend {
namespace {

// Keeps the table of live menu handles, which AppendMenuA consults before it touches a menu's
// items.
LiveSet<HMENU>& LiveMenus()
{
    static LiveSet<HMENU> menus;
    return menus;
}

}  // namespace

bool IsLiveMenu(HMENU menu) { return LiveMenus().Contains(menu); }

void RegisterMenu(HMENU menu, bool live)
{
    if (live)
        LiveMenus().Add(menu);
    else
        LiveMenus().Remove(menu);
}

}  // namespace fltk_backend

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    constexpr UINT supported = MF_SEPARATOR | MF_GRAYED | MF_DISABLED;
    // Any flag outside the supported three fails the whole call and leaves the menu unchanged.
    if (!fltk_backend::IsLiveMenu(menu) || (flags & ~supported) != 0)
        return FALSE;
    // A separator drops the caller's id and text.
    if ((flags & MF_SEPARATOR) != 0)
        menu->items.push_back({flags, 0, std::string()});
    else
        menu->items.push_back({flags, idNewItem, newItem != nullptr ? newItem : ""});
    return TRUE;
}
