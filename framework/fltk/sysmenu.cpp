// The system menu: a dialog's entries, GetSystemMenu, and the popup that sends the pick.
#include "framework/fltk/sysmenu.h"

#include "framework/fltk/current_group.h"
#include "framework/fltk/window.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fltk_backend {
namespace {

// "Alt+F4", "Ctrl+X": the accelerator text of a menu entry, as a toolkit shortcut to show.
int ParseAccelerator(const std::string& text)
{
    int modifiers = 0;
    std::string rest = text;
    static const struct {
        const char* prefix;
        int modifier;
    } prefixes[] = {{"Alt+", FL_ALT}, {"Ctrl+", FL_CTRL}, {"Shift+", FL_SHIFT}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& p : prefixes)
            if (rest.compare(0, std::strlen(p.prefix), p.prefix) == 0) {
                modifiers |= p.modifier;
                rest.erase(0, std::strlen(p.prefix));
                found = true;
            }
    }
    if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(static_cast<unsigned char>(rest[1])))
        return modifiers | (FL_F + std::atoi(rest.c_str() + 1));
    if (rest.size() == 1)
        return modifiers | std::tolower(static_cast<unsigned char>(rest[0]));
    return 0;
}

}  // namespace

void ResetSystemMenu(HMENU__& menu)
{
    menu.items = {{MF_STRING, SC_MOVE, "&Move"}, {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
}

void OpenSystemMenu(HWND window, const HMENU__& menu, const DialogFont& font, int screenX, int screenY)
{
    Fl_Window* top = window->Widget()->as_window();
    if (top == nullptr || !top->shown())
        return;
    const auto& entries = menu.items;
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    std::vector<Fl_Menu_Item> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((entries[i].flags & MF_SEPARATOR) != 0) {
            if (!items.empty())
                items.back().flags |= FL_MENU_DIVIDER;
            continue;
        }
        const std::string& text = entries[i].text;
        const std::size_t tab = text.find('\t');
        labels.push_back(text.substr(0, tab));
        Fl_Menu_Item item{};
        item.text = labels.back().c_str();
        item.shortcut_ = tab == std::string::npos ? 0 : ParseAccelerator(text.substr(tab + 1));
        item.user_data_ = reinterpret_cast<void*>(i);
        item.flags = (entries[i].flags & (MF_GRAYED | MF_DISABLED)) != 0 ? FL_MENU_INACTIVE : 0;
        // Moving is the window manager's; with none that offers a keyboard move there is none.
        if (entries[i].id == SC_MOVE && (entries[i].flags & MF_SEPARATOR) == 0 &&
            !WindowManagerSupports("_NET_WM_MOVERESIZE"))
            item.flags |= FL_MENU_INACTIVE;
        item.labelfont_ = static_cast<Fl_Font>(font.face);
        item.labelsize_ = static_cast<Fl_Fontsize>(font.size);
        items.push_back(item);
    }
    if (items.empty())
        return;
    items.push_back(Fl_Menu_Item{});
    // The toolkit places a popup relative to the window of the last event.
    const int originX = Fl::event_x_root() - Fl::event_x();
    const int originY = Fl::event_y_root() - Fl::event_y();
    // The toolkit's menu grabs the keyboard on its first window before its own is shown: on the
    // dialog itself, which has the keyboard, and the release of that grab reads to a window
    // manager as the dialog losing it (KWin marks it inactive). A window of the menu's own,
    // off the screen and first in the toolkit's list, takes the grab instead, as the list's does.
    const NoCurrentGroup unplaced;
    Fl_Menu_Window anchor(-2, -2, 1, 1);
    anchor.end();
    anchor.set_override();
    anchor.set_menu_window();
    anchor.clear_border();
    anchor.show();
    Fl::first_window(&anchor);
    const Fl_Menu_Item* picked = items.front().popup(screenX - originX, screenY - originY);
    anchor.hide();
    if (picked == nullptr || !IsLiveWindow(window))
        return;
    const auto index = reinterpret_cast<std::size_t>(picked->user_data_);
    if (index < menu.items.size())
        SendMessageA(window, WM_SYSCOMMAND, menu.items[index].id, MAKELONG(screenX, screenY));
}

}  // namespace fltk_backend

HMENU GetSystemMenu(HWND window, BOOL revert)
{
    return fltk_backend::IsLiveWindow(window) ? window->SystemMenu(revert != FALSE) : nullptr;
}
