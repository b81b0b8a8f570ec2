// console_description.h: the terminal description the Windows console's VT mode is
// drawn with, and the expansion of its parameterised strings (terminfo's language), for a
// platform without terminfo. Pure code: it builds and is tested on any machine.
#pragma once

#include <string>

#include "platform/terminal/terminal_caps.h"

namespace platform {

// The fallback terminal's description with what the console's VT mode has besides: 16
// colours, cursor shapes, the scroll and line insert and delete sequences, column and row
// addressing, and erases that fill with the current background.
TerminalCaps WindowsConsoleCaps();
// Expands `cap` with the parameters p1 and p2 by terminfo's rules (%p, %d, %c, %i, %{n},
// %'c', arithmetic, comparisons and %? %t %e %;); empty when `cap` is empty.
std::string ExpandParameterised(const std::string& cap, int p1, int p2);

}  // namespace platform
