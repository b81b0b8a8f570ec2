// terminal_caps.h: what the renderer and the key decoder need to know about a terminal,
// read once from its terminfo description (or a built-in fallback) into plain strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TerminalCaps {
  std::string name;            // the terminfo name, or "fallback"
  bool from_terminfo = false;  // false: the built-in fallback description
  bool wraps_at_margin = false;   // am: writing the last column moves on to the next row
  bool wrap_deferred = false;  // xenl: ... but only at the next character
  bool erases_with_background = false;    // bce: erasing fills with the current background
  int colors = 0;              // 0 (none), 8, 16, 256...
  bool linux_cursor = false;   // cursor shapes by `CSI ? n c` (the Linux console)
  bool black_screen = false;   // the PC's black screen in explicit colours: the terminal's
                               //   own background is too light for the PC's colours

  // Strings without parameters (padding removed; empty when the terminal lacks them).
  std::string clear, el, sgr0, bold, blink, rev, op, civis, cnorm, cvvis, bel, cr, cub1, cuf1,
      cud1, cuu1, home, ind, ri, rmam, smam, se;
  // Parameterised strings, expanded through Expand.
  std::string cup, csr, hpa, vpa, cuf, cub, cud, cuu, ech, indn, il1, dl1, ich1, setaf, setab, ss;
  std::string rep;  // repeat a character: its parameters are the character and the count

  // Key strings by terminfo capability name (kcuu1, khome, kf1, kLFT5, ...).
  std::vector<std::pair<std::string, std::string>> keys;
};

// Reads the terminfo entry `name`; false (and `caps` untouched) when there is none, or
// when it cannot place the cursor.
bool LoadTerminalCaps(const char* name, TerminalCaps& caps);
// The built-in description used when TERM is missing or unknown: a VT100 with ANSI colours
// (cursor addressing and relative moves, scroll region, erase to end of line, SGR
// bold/blink/reverse and the 8 colours 30-37/40-47, cursor hiding by `CSI ? 25 l/h`, auto
// margins with the deferred wrap).
TerminalCaps FallbackTerminalCaps();
// The terminal named by TERM, or the fallback; without colours where NO_COLOR is set.
TerminalCaps TerminalCapsFromEnvironment();
// Expands a parameterised string with up to two parameters; empty when `cap` is empty.
std::string Expand(const std::string& cap, int p1, int p2 = 0);

}  // namespace platform
