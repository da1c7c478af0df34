// Menu records: the live menus and the items AppendMenuA adds.
#include "framework/fltk/menu.h"

#include <algorithm>

namespace fltk_backend {
namespace {

std::vector<HMENU>& LiveMenus()
{
    static std::vector<HMENU> menus;
    return menus;
}

}  // namespace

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

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    constexpr UINT supported = MF_SEPARATOR | MF_GRAYED | MF_DISABLED;
    if (!fltk_backend::IsLiveMenu(menu) || (flags & ~supported) != 0)
        return FALSE;
    if ((flags & MF_SEPARATOR) != 0)
        menu->items.push_back({flags, 0, std::string()});
    else
        menu->items.push_back({flags, idNewItem, newItem != nullptr ? newItem : ""});
    return TRUE;
}
