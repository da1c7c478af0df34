// ATK's toolkit object for this back end: the root the bridge serves and the listeners it adds.
#pragma once

namespace fltk_backend {

// Makes ATK ask this back end for its root and its event listeners (before the bridge starts).
void InstallAtkUtil();
// Whether the bridge listens to ATK's events: it starts to once a screen reader (any AT-SPI client
// that listens to events) is on the bus; until then, no event would reach one.
bool EventListenersAdded();

}  // namespace fltk_backend
