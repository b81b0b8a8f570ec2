// cursor_moves.h: the shortest string that takes a terminal's cursor from one cell to
// another with the strings of its description: addressing (cup, home, hpa, vpa), relative
// moves (cuf/cub/cud/cuu and their one-step forms), carriage return, and line feed and
// reverse index where they cannot scroll; the caller may offer the cells' own glyphs as a
// way to the right. Every expansion is made once and kept.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/terminal/terminal_caps.h"

namespace platform {

// Expansions of one parameterised string by its one parameter, made on first use.
struct ExpansionCache {
  std::string cap;                  // the string; empty when the terminal lacks it
  int limit = 0;                    // the parameters it is expanded for: 0 <= n < limit
  std::vector<std::string> values;  // by parameter, sized at the first use; empty until made
  bool second = false;              // the parameter goes in as the string's second one
  // Expands `c` for parameters below `n`, none made yet.
  void Reset(const std::string& c, int n) {
    cap = c;
    limit = n;
    values.clear();
  }
  // `cap` expanded with n (0 <= n < limit); empty when the terminal lacks it.
  const std::string& Get(int n);
};

// Where the terminal's cursor is, as far as the renderer knows it.
struct CursorState {
  int row = -1;               // 0-based; -1 unknown
  int col = -1;
  bool wrap_pending = false;  // the last column was just written on a terminal that defers
                              //   the wrap: only a carriage return or an address is safe now
};

// The move strings of one terminal, for a terminal of one size.
struct CursorMoves {
  std::string cr, home, cub1, cuf1, cuu1, ri;
  std::string cud1;        // a one-row move down that is not a line feed (stops at margins)
  bool line_feed = false;  // a line feed moves down one row, keeping the column
  int width = 0;
  int height = 0;
  std::unordered_map<int, std::string> cup;  // by row * width + col, made on first use
  std::string cup_cap;
  bool cup_defaults = false;  // the address is CSI row ; column H, whose column may be left out
  ExpansionCache hpa, vpa, cuf, cub, cud, cuu;
};

// Sets up `m` for a terminal of `caps` and its size; nothing is expanded yet.
void InitCursorMoves(CursorMoves& m, const TerminalCaps& caps, int width, int height);

// The glyphs of the cells (row, from) .. (row, to - 1) as the terminal shows them, written
// again as a way right; false where they cannot be written as they are.
using RewriteCells = std::function<bool(int row, int from, int to, std::string& glyphs)>;

// The shortest string that takes the cursor from `at` to (row, col). Moves down by line
// feed or cud stay above `scroll_bottom`'s line feed (the row where one scrolls); a reverse
// index is never sent on row 0, the top of every region used.
std::string ShortestMove(CursorMoves& m, const CursorState& at, int row, int col, int scroll_bottom,
                         const RewriteCells& rewrite);

}  // namespace platform
