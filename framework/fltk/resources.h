// The program's module and its resources as the back end's other parts see them.
#pragma once

#include "resources/res/res.h"
#include "framework/fltk/winapi.h"

#include <cstddef>
#include <optional>

namespace fltk_backend {

// Resources of the program.
const res::ResourceFile* ProgramResources();
// Size of a block handed out by LockResource; nullopt for memory the back end did not hand out.
std::optional<std::size_t> LockedSize(const void* data);
HINSTANCE ProgramInstance();
// Whether `icon` is one LoadIconA handed out.
bool IsLiveIcon(HICON icon);
// The program's own icon, the icon group with the lowest id, as Windows picks an executable's;
// nullptr if it has none.
HICON ProgramIcon();

}  // namespace fltk_backend
