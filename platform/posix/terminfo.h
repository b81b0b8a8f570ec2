// terminfo.h: a terminal's description read from terminfo (through ncurses' tinfo) into
// TerminalCaps, and the description of the terminal the run is on. POSIX only: the renderer
// and the key decoder take TerminalCaps and know nothing of terminfo.
#pragma once

#include "platform/terminal/terminal_caps.h"

namespace platform {

// Reads the terminfo entry `name`; false (and `caps` untouched) when there is none, or
// when it cannot place the cursor.
bool LoadTerminalCaps(const char* name, TerminalCaps& caps);
// The terminal named by TERM, or the built-in description where it has none; without
// colours where NO_COLOR is set. A description without cursor addressing (dumb) comes as it
// is, without `cup`: its screen goes out as lines.
TerminalCaps TerminalCapsFromEnvironment();

}  // namespace platform
