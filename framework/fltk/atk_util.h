// ATK's toolkit object for this back end: the root the bridge serves and the listeners it adds.
#pragma once

namespace fltk_backend {

// Makes ATK ask this back end for its root and its event listeners (before the bridge starts).
void InstallAtkUtil();

}  // namespace fltk_backend
