// cheapest_search.h: the cheapest byte sequence found by a search, for the terminal figures'
// steps in which no row scrolls, on any description and at any size. The rules:
// - only strings of the description (terminfo), expanded by terminfo itself, and nothing
//   whose effect hangs on terminal state unknown here (tab stops); the cursor's shape by the
//   strings the tool shows it by, which are a matter of its look, not of cost;
// - every cell that looks different is brought right on its row: by writing it (cells
//   between two changed runs written again where that costs less than moving over them, the
//   row's end erased where only blanks follow), or after the row's cells were shifted in place
//   first (1 to 16 characters deleted, blanks inserted, or glyphs written in insert mode, each
//   by the description's own strings, never on the last row, which the scroll region leaves
//   out), or after the row was erased from its first change; or after the whole rest of the
//   screen was erased from some row's first change;
// - the rows in either order, each row's plan the cheapest given where the cursor stands
//   (a dynamic program over the rows), every move between the shortest of the description's
//   addresses and relative moves (a line feed only where it cannot scroll, only a carriage
//   return or an address after the last column's wrap is left pending), the cursor put where
//   the tool shows it last.
// The terminal figures play each sequence after what the tool sent before the step and
// compare the screens, so a sequence found is also checked to be right.
#pragma once

#include <string>

#include "description_support.h"
#include "screen_replay.h"

namespace e2e {

// The cheapest sequence found that brings the terminal from `before` to `after`, where the
// terminal draws with its own pen at the start where `pen_default`, the last column's wrap is
// pending where `pending`, and `look` changes the cursor's look at the end (empty: it
// stays). Only cells in the terminal's own colours (or reverse video) are written; empty
// where a changed cell has others.
std::string CheapestFrame(const Description& d, const Screen& before, const Screen& after, bool pen_default,
                          bool pending, const std::string& look);

}  // namespace e2e
