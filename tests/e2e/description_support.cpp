// description_support.cpp: the description read through terminfo's own library, not through
// the tool's reading of it (platform/posix/terminfo.cpp), so that the cheapest sequences lean
// on none of the code they are set beside.
#include "description_support.h"

#include <curses.h>
#include <term.h>

namespace e2e {
namespace {

// A string capability of the loaded description, without its padding; empty when absent.
std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    out += *p;
  }
  return out;
}

}  // namespace

std::string Param(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s ? std::string(s) : std::string();
}

Description LoadDescription(const std::string& term) {
  Description d;
  int err = 0;
  if (setupterm(const_cast<char*>(term.c_str()), 1, &err) != OK) return d;
  d.term = term;
  d.wraps = tigetflag(const_cast<char*>("am")) > 0;
  d.wrap_deferred = tigetflag(const_cast<char*>("xenl")) > 0;
  struct Named {
    const char* name;
    std::string Description::*field;
  };
  const Named kStrings[] = {
      {"cup", &Description::cup},   {"home", &Description::home}, {"hpa", &Description::hpa},
      {"vpa", &Description::vpa},   {"cuf", &Description::cuf},   {"cub", &Description::cub},
      {"cud", &Description::cud},   {"cuu", &Description::cuu},   {"cuf1", &Description::cuf1},
      {"cub1", &Description::cub1}, {"cud1", &Description::cud1}, {"cuu1", &Description::cuu1},
      {"cr", &Description::cr},     {"ri", &Description::ri},     {"el", &Description::el},
      {"ed", &Description::ed},     {"dch", &Description::dch},   {"dch1", &Description::dch1},
      {"ich", &Description::ich},   {"ich1", &Description::ich1}, {"smir", &Description::smir},
      {"rmir", &Description::rmir}, {"rev", &Description::rev},   {"sgr0", &Description::sgr0},
      {"rep", &Description::rep},
  };
  for (const Named& n : kStrings) d.*n.field = Cap(n.name);
  return d;
}

}  // namespace e2e
