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

// What the open menu does with a key. FLTK 1.3.10 and earlier (Fl_Menu.cxx, backward()) step
// back through menu -1 on BackSpace and Shift+Tab once a pointer motion off the menu has left no
// item selected, and read before the start of their array of menu windows: those keys never
// reach it. Otherwise as a Windows menu: the keys it steers by and picks with go through, F10
// and the Menu key end it (Escape stands in, so nothing is picked), the rest are dropped.
enum class MenuKey { Pass, Close, Drop };

MenuKey RuleFor(int key, int state)
{
    static const struct {
        int key;
        MenuKey rule;
    } rules[] = {
        {FL_Up, MenuKey::Pass},       {FL_Down, MenuKey::Pass},   {FL_Enter, MenuKey::Pass},
        {FL_KP_Enter, MenuKey::Pass}, {FL_Escape, MenuKey::Pass}, {' ', MenuKey::Pass},
        {FL_F + 10, MenuKey::Close},  {FL_Menu, MenuKey::Close},  {FL_BackSpace, MenuKey::Drop},
        {FL_Tab, MenuKey::Drop},      {FL_Delete, MenuKey::Drop}, {FL_Left, MenuKey::Drop},
        {FL_Right, MenuKey::Drop},
    };
    for (const auto& r : rules)
        if (r.key == key)
            return r.rule;
    // Modifier keys alone, and mnemonics and accelerators (letters, Alt+F4), are the menu's to
    // match; a control character is no mnemonic.
    if ((key >= FL_Shift_L && key <= FL_Alt_R) || key == FL_Meta_L || key == FL_Meta_R)
        return MenuKey::Pass;
    if ((state & FL_CTRL) != 0)
        return MenuKey::Drop;
    if ((key > ' ' && key < 0x7F) || (key > FL_F && key <= FL_F_Last))
        return MenuKey::Pass;
    return MenuKey::Drop;
}

// The event dispatch while the menu is open: keys first go through RuleFor, then on to the
// dispatch that was there before (the back end's own).
class MenuKeyFilter {
public:
    MenuKeyFilter() : m_previous(Fl::event_dispatch())
    {
        s_previous = m_previous;
        Fl::event_dispatch(Dispatch);
    }
    ~MenuKeyFilter()
    {
        Fl::event_dispatch(m_previous);
        s_previous = nullptr;
    }
    MenuKeyFilter(const MenuKeyFilter&) = delete;
    MenuKeyFilter& operator=(const MenuKeyFilter&) = delete;

private:
    static int Dispatch(int event, Fl_Window* window)
    {
        if (event == FL_KEYDOWN) {
            switch (RuleFor(Fl::event_key(), Fl::event_state())) {
            case MenuKey::Drop:
                return 1;
            case MenuKey::Close:
                Fl::e_keysym = FL_Escape;
                Fl::e_state &= ~(FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
                break;
            case MenuKey::Pass:
                break;
            }
        }
        return s_previous != nullptr ? s_previous(event, window) : Fl::handle_(event, window);
    }

    Fl_Event_Dispatch m_previous;
    static Fl_Event_Dispatch s_previous;
};

Fl_Event_Dispatch MenuKeyFilter::s_previous = nullptr;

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
        if (entries[i].id == SC_MOVE && (entries[i].flags & MF_SEPARATOR) == 0 && !KeyboardMoveOffered())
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
    const MenuKeyFilter filter;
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
