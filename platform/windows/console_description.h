// console_description.h: the terminal description the Windows console's VT mode is
// drawn with, for a platform without terminfo (its parameterised strings are expanded by the
// terminal engine's parameterised.h). Pure code: it builds and is tested on any machine.
#pragma once

#include <string>

#include "platform/terminal/terminal_caps.h"

namespace platform {

// The fallback terminal's description with what the console's VT mode has besides: 16
// colours, cursor shapes, the scroll and line insert and delete sequences, column and row
// addressing, and erases that fill with the current background.
TerminalCaps WindowsConsoleCaps();

}  // namespace platform
