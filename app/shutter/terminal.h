// What brisquel-shutter asks of the terminal it runs on, one way per platform: whether a stream is
// one, its width, and whether it was resized since the last look.
#pragma once

#include <cstdio>

namespace shutter {

bool IsTerminal(std::FILE* stream);

// The stream's width in columns; 80 where it cannot be told.
int TerminalWidth(std::FILE* stream);

// Whether the terminal changed size since the last call (SIGWINCH on Linux); asking clears it.
bool TakeResized();

}  // namespace shutter
