// console_description.cpp: the Windows console's built-in description: the fallback
// terminal's with what the console's VT mode has besides.
#include "platform/windows/console_description.h"

namespace platform {

TerminalCaps WindowsConsoleCaps() {
  TerminalCaps c = FallbackTerminalCaps();
  c.name = "windows-console";
  c.colors = 16;
  c.erases_with_background = true;
  // 30-37 and 90-97 for the foreground, 40-47 for the background.
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  c.ss = "\x1b[%p1%d q";
  c.se = "\x1b[0 q";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.indn = "\x1b[%p1%dS";
  c.il1 = "\x1b[L";
  c.dl1 = "\x1b[M";
  c.ich1 = "\x1b[@";
  // Characters deleted and blanks inserted in place (the erase to the screen's end comes with
  // the built-in description).
  c.ich = "\x1b[%p1%d@";
  c.dch1 = "\x1b[P";
  c.dch = "\x1b[%p1%dP";
  // The console's keys come as key events, not as strings: no key strings are needed.
  c.keys.clear();
  return c;
}

}  // namespace platform
