// How Win32 device names map onto Linux device paths, for the comm stand-in's CreateFileA.
#pragma once

#include <string>
#include <string_view>

namespace comm_posix {

// COMn and \\.\COMn (any case, n from 1, no leading zero) give /dev/ttyS<n-1>; LPTn gives
// /dev/lp<n-1>. Trailing spaces and dots after COMn or LPTn are dropped, as Windows drops them. Any other name is returned unchanged, a path. An empty name gives "".
std::string DevicePath(std::string_view name);

}  // namespace comm_posix
