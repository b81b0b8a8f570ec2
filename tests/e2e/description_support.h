// description_support.h: a terminal's description as the terminal figures read it from
// terminfo: the strings the cheapest sequences may use, and their expansions by terminfo.
#pragma once

#include <string>

namespace e2e {

// The strings of a terminal description that the search may use (empty: it lacks them).
struct Description {
  std::string term;
  bool wraps = false, wrap_deferred = false;
  std::string cup, home, hpa, vpa, cuf, cub, cud, cuu;  // parameterised
  std::string cuf1, cub1, cud1, cuu1, cr, ri;
  std::string el, ed, dch, dch1, ich, ich1, smir, rmir;
  std::string rev, sgr0;
  std::string rep;  // a character repeated: its parameters are the character and the count
};

// The description of `term` from terminfo; `term` empty when there is none.
Description LoadDescription(const std::string& term);

// `cap` with its parameters, expanded by terminfo; empty when the description lacks it.
std::string Param(const std::string& cap, int p1, int p2 = 0);

}  // namespace e2e
