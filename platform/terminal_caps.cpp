// terminal_caps.cpp: terminfo (through tinfo) read into TerminalCaps, and the fallback.
#include "platform/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace platform {
namespace {

// Drops terminfo padding ($<5>, $<100/>): nothing here waits on a slow terminal.
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      // The jump lands on the closing '>' and the loop's own step then passes it, so "ab$<5>c"
      // becomes "abc". A "$<" that is never closed is copied as ordinary text.
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// A string capability of the loaded entry; empty when absent.
std::string Str(const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  // tigetstr answers null for an absent capability and -1, cast to a pointer, for a name that is
  // no string capability; neither may be read as text.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}

// A boolean capability of the loaded entry.
bool Flag(const char* cap) { return tigetflag(const_cast<char*>(cap)) > 0; }

// The key capabilities the decoder knows, standard and extended names.
const char* const kKeyCaps[] = {
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",  "kich1", "kdch1", "kpp",   "knp",
    "kcbt",  "kent",  "kb2",   "kri",   "kind",  "kLFT",  "kRIT",  "kHOM",  "kEND",  "kNXT",
    "kPRV",  "kIC",   "kDC",   "kLFT5", "kRIT5", "kUP5",  "kDN5",  "kHOM5", "kEND5", "kNXT5",
    "kPRV5", "kIC5",  "kDC5",  "kLFT3", "kRIT3", "kUP3",  "kDN3",  "kHOM3", "kEND3", "kNXT3",
    "kPRV3", "kIC3",  "kDC3",
};

}  // namespace

bool LoadTerminalCaps(const char* name, TerminalCaps& caps) {
  if (name == nullptr || *name == '\0') return false;
  // setupterm replaces the library's global current terminal, so the caller's one is remembered
  // here and put back on failure and success alike.
  TERMINAL* saved = cur_term;
  int err = 0;
  // Passing &err makes setupterm return its failure; with a null pointer there it would print a
  // message and end the program.
  if (setupterm(const_cast<char*>(name), STDOUT_FILENO, &err) != OK) {
    set_curterm(saved);
    return false;
  }
  TerminalCaps c;
  c.name = name;
  c.from_terminfo = true;
  c.wraps_at_margin = Flag("am");
  c.wrap_deferred = Flag("xenl");
  c.erases_with_background = Flag("bce");
  // tigetnum gives a negative number when the value is absent, which becomes 0, no colours.
  int colors = tigetnum(const_cast<char*>("colors"));
  c.colors = colors > 0 ? colors : 0;
  // Only the first five characters are compared, so a name such as "linux-16color" counts too.
  c.linux_cursor = std::strncmp(name, "linux", 5) == 0;
  c.clear = Str("clear");
  c.el = Str("el");
  c.sgr0 = Str("sgr0");
  c.bold = Str("bold");
  c.blink = Str("blink");
  c.rev = Str("rev");
  c.op = Str("op");
  c.civis = Str("civis");
  c.cnorm = Str("cnorm");
  c.cvvis = Str("cvvis");
  c.bel = Str("bel");
  c.cr = Str("cr");
  c.cub1 = Str("cub1");
  c.cuf1 = Str("cuf1");
  c.cud1 = Str("cud1");
  c.cuu1 = Str("cuu1");
  c.home = Str("home");
  c.ind = Str("ind");
  c.ri = Str("ri");
  c.rmam = Str("rmam");
  c.smam = Str("smam");
  c.se = Str("Se");
  c.cup = Str("cup");
  c.csr = Str("csr");
  c.hpa = Str("hpa");
  c.vpa = Str("vpa");
  c.cuf = Str("cuf");
  c.cub = Str("cub");
  c.cud = Str("cud");
  c.cuu = Str("cuu");
  c.ech = Str("ech");
  c.indn = Str("indn");
  c.il1 = Str("il1");
  c.dl1 = Str("dl1");
  c.ich1 = Str("ich1");
  // A terminal with only the counted insert gets its one-cell string by expanding that with a
  // count of 1; where both are missing it stays empty.
  if (c.ich1.empty()) c.ich1 = Expand(Str("ich"), 1);
  c.setaf = Str("setaf");
  c.setab = Str("setab");
  c.ss = Str("Ss");
  c.rep = Str("rep");
  // Absent keys are skipped, so the list never holds an empty sequence.
  for (int i = 1; i <= 63; ++i) {
    std::string cap = "kf" + std::to_string(i);
    std::string seq = Str(cap.c_str());
    if (!seq.empty()) c.keys.emplace_back(cap, seq);
  }
  for (const char* cap : kKeyCaps) {
    std::string seq = Str(cap);
    if (!seq.empty()) c.keys.emplace_back(cap, seq);
  }
  // The loaded entry is noted before the global is switched back, and freed only once it is no
  // longer current. Everything needed from it has been copied into strings by then.
  TERMINAL* loaded = cur_term;
  set_curterm(saved);
  del_curterm(loaded);
  if (c.cup.empty()) return false;  // a terminal that cannot place the cursor cannot show a screen
  // Colour needs both setters: an entry claiming 8 colours but lacking setab is treated as having
  // none.
  if (c.setaf.empty() || c.setab.empty()) c.colors = 0;
  caps = std::move(c);
  return true;
}

// from_terminfo keeps its default of false here, and capabilities left unassigned, such as ech and
// hpa, stay empty.
TerminalCaps FallbackTerminalCaps() {
  TerminalCaps c;
  c.name = "fallback";
  c.wraps_at_margin = true;
  c.wrap_deferred = true;
  c.colors = 8;
  c.clear = "\x1b[H\x1b[J";
  c.el = "\x1b[K";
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
  // %i raises both parameters by one, so callers count from zero: row 4, column 9 expands to
  // ESC[5;10H.
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.cud = "\x1b[%p1%dB";
  c.cuu = "\x1b[%p1%dA";
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.keys = {{"kcuu1", "\x1bOA"}, {"kcud1", "\x1bOB"}, {"kcub1", "\x1bOD"}, {"kcuf1", "\x1bOC"},
            {"kf1", "\x1bOP"},   {"kf2", "\x1bOQ"},   {"kf3", "\x1bOR"},   {"kf4", "\x1bOS"}};
  return c;
}

TerminalCaps TerminalCapsFromEnvironment() {
  TerminalCaps caps;
  // An unset TERM arrives as null, which the loader refuses, so it ends in the fallback just as an
  // unknown name does.
  if (!LoadTerminalCaps(std::getenv("TERM"), caps)) caps = FallbackTerminalCaps();
  // NO_COLOR (set and not empty) asks for no colour at all: drawn as on a terminal without
  // colours, brighter text in bold.
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') caps.colors = 0;
  return caps;
}

std::string Expand(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  // The result lies in a buffer owned by the library, hence the copy; a null result becomes an
  // empty string. A string using one parameter ignores p2: cuf "\x1b[%p1%dC" with 5 gives ESC[5C.
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s ? std::string(s) : std::string();
}

}  // namespace platform
