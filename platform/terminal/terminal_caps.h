// terminal_caps.h: what the renderer and the key decoder need to know about a terminal, as
// plain strings: read once from its terminfo description (platform/posix/terminfo.h), or a
// built-in description; the parameterised ones are expanded by parameterised.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/parameterised.h"

namespace platform {

struct TerminalCaps {
  std::string name;            // the terminfo name, or "fallback"
  bool wraps_at_margin = false;   // am: writing the last column moves on to the next row
  bool wrap_deferred = false;  // xenl: ... but only at the next character
  bool erases_with_background = false;    // bce: erasing fills with the current background
  int colors = 0;              // 0 (none), 8, 16, 256...
  bool linux_cursor = false;   // cursor shapes by `CSI ? n c` (the Linux console)
  bool black_screen = false;   // the PC's black screen in explicit colours: the terminal's
                               //   own background is too light for the PC's colours

  // Strings without parameters (padding removed; empty when the terminal lacks them).
  std::string clear, el, ed, sgr0, bold, blink, rev, op, civis, cnorm, cvvis, bel, cr, cub1, cuf1,
      cud1, cuu1, home, ind, ri, rmam, smam, se, dch1, ich1, smir, rmir;
  // Parameterised strings, expanded through Expand.
  std::string cup, csr, hpa, vpa, cuf, cub, cud, cuu, indn, il1, dl1, dch, ich, setaf, setab, ss;
  std::string rep;  // repeat a character: its parameters are the character and the count

  // Key strings by terminfo capability name (kcuu1, khome, kf1, kLFT5, ...).
  std::vector<std::pair<std::string, std::string>> keys;
};

// The built-in description, for a terminal without a description of its own (TERM missing
// or unknown, or a platform without terminfo): a VT100 with ANSI colours (cursor addressing
// and relative moves, scroll region, erase to the end of the line and of the screen, SGR
// bold/blink/reverse and the 8
// colours 30-37/40-47, cursor hiding by `CSI ? 25 l/h`, auto margins with the deferred wrap).
TerminalCaps FallbackTerminalCaps();
// No colours at all where NO_COLOR is set and not empty: drawn as on a terminal without
// colours, brighter text in bold.
void HonourNoColour(TerminalCaps& caps);

}  // namespace platform
