// terminal_caps.cpp: the built-in terminal description, and NO_COLOR.
#include "platform/terminal/terminal_caps.h"

#include <cstdlib>

namespace platform {

// Builds a terminal description from fixed strings, querying nothing, and separately turns colour
// off through the environment. Capabilities not assigned here keep the struct's defaults, so their
// strings stay empty, which marks them as lacking. Turning colour off zeroes only the count and
// leaves the colour strings filled, so callers must go by the count.
TerminalCaps FallbackTerminalCaps() {
  TerminalCaps c;
  c.name = "fallback";
  c.wraps_at_margin = true;
  c.wrap_deferred = true;
  c.colors = 8;
  c.clear = "\x1b[H\x1b[J";
  c.el = "\x1b[K";
  c.ed = "\x1b[J";
  c.sgr0 = "\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.rev = "\x1b[7m";
  c.op = "\x1b[39;49m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.bel = "\a";
  c.cr = "\r";
  c.cub1 = "\b";
  c.cuf1 = "\x1b[C";
  c.cud1 = "\n";
  c.cuu1 = "\x1b[A";
  c.home = "\x1b[H";
  c.ind = "\n";
  c.ri = "\x1bM";
  c.rmam = "\x1b[?7l";
  c.smam = "\x1b[?7h";
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.cud = "\x1b[%p1%dB";
  c.cuu = "\x1b[%p1%dA";
  // The colour digit is appended to the 3, so colour 1 expands to ESC[31m.
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.keys = {{"kcuu1", "\x1bOA"}, {"kcud1", "\x1bOB"}, {"kcub1", "\x1bOD"}, {"kcuf1", "\x1bOC"},
            {"kf1", "\x1bOP"},   {"kf2", "\x1bOQ"},   {"kf3", "\x1bOR"},   {"kf4", "\x1bOS"}};
  return c;
}

void HonourNoColour(TerminalCaps& caps) {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') caps.colors = 0;
}

}  // namespace platform
