// terminfo.cpp: terminfo (through tinfo) read into TerminalCaps by a table of
// capability names.
#include "platform/posix/terminfo.h"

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
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(s);
}

// A boolean capability of the loaded entry.
bool Flag(const char* cap) { return tigetflag(const_cast<char*>(cap)) > 0; }

struct FlagCap {
  const char* name;
  bool TerminalCaps::*field;
};
// terminfo name  field
constexpr FlagCap kFlagCaps[] = {
    {"am", &TerminalCaps::wraps_at_margin},
    {"xenl", &TerminalCaps::wrap_deferred},
    {"bce", &TerminalCaps::erases_with_background},
};

struct StringCap {
  const char* name;
  std::string TerminalCaps::*field;
};
// terminfo name  field
constexpr StringCap kStringCaps[] = {
    {"clear", &TerminalCaps::clear}, {"el", &TerminalCaps::el},       {"ed", &TerminalCaps::ed},
    {"sgr0", &TerminalCaps::sgr0},   {"bold", &TerminalCaps::bold},   {"blink", &TerminalCaps::blink},
    {"rev", &TerminalCaps::rev},     {"op", &TerminalCaps::op},       {"civis", &TerminalCaps::civis},
    {"cnorm", &TerminalCaps::cnorm}, {"cvvis", &TerminalCaps::cvvis}, {"bel", &TerminalCaps::bel},
    {"cr", &TerminalCaps::cr},       {"cub1", &TerminalCaps::cub1},   {"cuf1", &TerminalCaps::cuf1},
    {"cud1", &TerminalCaps::cud1},   {"cuu1", &TerminalCaps::cuu1},   {"home", &TerminalCaps::home},
    {"ind", &TerminalCaps::ind},     {"ri", &TerminalCaps::ri},       {"rmam", &TerminalCaps::rmam},
    {"smam", &TerminalCaps::smam},   {"Se", &TerminalCaps::se},       {"dch1", &TerminalCaps::dch1},
    {"ich1", &TerminalCaps::ich1},   {"smir", &TerminalCaps::smir},   {"rmir", &TerminalCaps::rmir},
    {"cup", &TerminalCaps::cup},     {"csr", &TerminalCaps::csr},     {"hpa", &TerminalCaps::hpa},
    {"vpa", &TerminalCaps::vpa},     {"cuf", &TerminalCaps::cuf},     {"cub", &TerminalCaps::cub},
    {"cud", &TerminalCaps::cud},     {"cuu", &TerminalCaps::cuu},     {"indn", &TerminalCaps::indn},
    {"il1", &TerminalCaps::il1},     {"dl1", &TerminalCaps::dl1},     {"dch", &TerminalCaps::dch},
    {"ich", &TerminalCaps::ich},     {"setaf", &TerminalCaps::setaf}, {"setab", &TerminalCaps::setab},
    {"Ss", &TerminalCaps::ss},       {"rep", &TerminalCaps::rep},
};

// The key capabilities the decoder knows, standard and extended names, after kf1..kf63.
const char* const kKeyCaps[] = {
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",  "kich1", "kdch1", "kpp",   "knp",
    "kcbt",  "kent",  "kb2",   "kri",   "kind",  "kLFT",  "kRIT",  "kHOM",  "kEND",  "kNXT",
    "kPRV",  "kIC",   "kDC",   "kLFT5", "kRIT5", "kUP5",  "kDN5",  "kHOM5", "kEND5", "kNXT5",
    "kPRV5", "kIC5",  "kDC5",  "kLFT3", "kRIT3", "kUP3",  "kDN3",  "kHOM3", "kEND3", "kNXT3",
    "kPRV3", "kIC3",  "kDC3",
};
constexpr int kFunctionKeys = 63;

// The key strings of the loaded entry that it has.
void ReadKeyCaps(TerminalCaps& c) {
  for (int i = 1; i <= kFunctionKeys; ++i) {
    std::string cap = "kf" + std::to_string(i);
    std::string seq = Str(cap.c_str());
    if (!seq.empty()) c.keys.emplace_back(cap, seq);
  }
  for (const char* cap : kKeyCaps) {
    std::string seq = Str(cap);
    if (!seq.empty()) c.keys.emplace_back(cap, seq);
  }
}

// What the loaded entry `name` says, into `c`.
void ReadLoadedEntry(const char* name, TerminalCaps& c) {
  c.name = name;
  for (const FlagCap& cap : kFlagCaps) c.*cap.field = Flag(cap.name);
  for (const StringCap& cap : kStringCaps) c.*cap.field = Str(cap.name);
  int colors = tigetnum(const_cast<char*>("colors"));
  c.colors = colors > 0 ? colors : 0;
  c.linux_cursor = std::strncmp(name, "linux", 5) == 0;
  if (c.ich1.empty()) c.ich1 = Expand(c.ich, 1);
  ReadKeyCaps(c);
}

// Reads the terminfo entry `name` whatever it can do; false (and `caps` untouched) when
// there is none.
bool ReadDescription(const char* name, TerminalCaps& caps) {
  if (name == nullptr || *name == '\0') return false;
  TERMINAL* saved = cur_term;
  int err = 0;
  if (setupterm(const_cast<char*>(name), STDOUT_FILENO, &err) != OK) {
    set_curterm(saved);
    return false;
  }
  TerminalCaps c;
  ReadLoadedEntry(name, c);
  TERMINAL* loaded = cur_term;
  set_curterm(saved);
  del_curterm(loaded);
  if (c.setaf.empty() || c.setab.empty()) c.colors = 0;
  caps = std::move(c);
  return true;
}

}  // namespace

bool LoadTerminalCaps(const char* name, TerminalCaps& caps) {
  TerminalCaps c;
  // A terminal that cannot place the cursor cannot show a screen.
  if (!ReadDescription(name, c) || c.cup.empty()) return false;
  caps = std::move(c);
  return true;
}

TerminalCaps TerminalCapsFromEnvironment() {
  TerminalCaps caps;
  if (!ReadDescription(std::getenv("TERM"), caps)) caps = FallbackTerminalCaps();
  HonourNoColour(caps);
  return caps;
}

}  // namespace platform
