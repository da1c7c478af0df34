// The X display the toolkit draws on, opened by the back end itself.
#pragma once

namespace fltk_backend {

// The toolkit's display, opened once; false (and said why on stderr) when there is none.
bool EnsureDisplay();

}  // namespace fltk_backend
