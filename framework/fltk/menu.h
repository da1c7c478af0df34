// A menu record behind an HMENU: its items, and the table of live menus.
#pragma once

#include "framework/fltk/winapi.h"

#include <string>
#include <vector>

// A menu: the dialog's own system menu.
struct HMENU__ {
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;  // as given: "&" marks the access key, "\t" starts the accelerator text
    };
    std::vector<Item> items;
};

namespace fltk_backend {

bool IsLiveMenu(HMENU menu);
void RegisterMenu(HMENU menu, bool live);

}  // namespace fltk_backend
