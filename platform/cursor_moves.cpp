// cursor_moves.cpp: the candidate ways from one cell to another (an address, a vertical
// part and a horizontal part, a carriage return first), the shortest of them taken.
#include "platform/cursor_moves.h"

#include <cstddef>
#include <utility>

namespace platform {
namespace {

// A string no candidate is ever as long as: "no way".
constexpr size_t kNoWay = static_cast<size_t>(-1);

// Keeps the shorter of `best` and `s`.
void Consider(std::string& best, size_t& best_size, std::string s) {
  if (s.size() < best_size) {
    best_size = s.size();
    best = std::move(s);
  }
}

// `unit` repeated `n` times, or nothing when that is no shorter than `limit`.
bool Repeated(const std::string& unit, int n, size_t limit, std::string& out) {
  if (unit.empty() || unit.size() * static_cast<size_t>(n) >= limit) return false;
  out.clear();
  for (int k = 0; k < n; ++k) out += unit;
  return true;
}

// The shortest move from row `from` to row `to` in one column; false when there is none.
bool Vertical(CursorMoves& m, int from, int to, int scroll_bottom, std::string& out) {
  out.clear();
  if (from == to) return true;
  std::string best, s;
  size_t best_size = kNoWay;
  if (!m.vpa.Get(to).empty()) Consider(best, best_size, m.vpa.Get(to));
  int n = to > from ? to - from : from - to;
  if (to > from) {
    // Down: a line feed or cud on the row where one scrolls would scroll, and cud stops there.
    if (to <= scroll_bottom) {
      if (m.line_feed && Repeated("\n", n, best_size, s)) Consider(best, best_size, s);
      if (Repeated(m.cud1, n, best_size, s)) Consider(best, best_size, s);
      if (!m.cud.Get(n).empty()) Consider(best, best_size, m.cud.Get(n));
    }
  } else {
    if (Repeated(m.ri, n, best_size, s)) Consider(best, best_size, s);
    if (Repeated(m.cuu1, n, best_size, s)) Consider(best, best_size, s);
    if (!m.cuu.Get(n).empty()) Consider(best, best_size, m.cuu.Get(n));
  }
  if (best_size == kNoWay) return false;
  out = std::move(best);
  return true;
}

// The shortest move from column `from` to column `to` on row `row`; false when there is none.
bool Horizontal(CursorMoves& m, int row, int from, int to, const RewriteCells& rewrite, std::string& out) {
  out.clear();
  if (from == to) return true;
  std::string best, s;
  size_t best_size = kNoWay;
  if (!m.hpa.Get(to).empty()) Consider(best, best_size, m.hpa.Get(to));
  if (to == 0 && !m.cr.empty()) Consider(best, best_size, m.cr);
  int n = to > from ? to - from : from - to;
  if (to > from) {
    if (Repeated(m.cuf1, n, best_size, s)) Consider(best, best_size, s);
    if (!m.cuf.Get(n).empty()) Consider(best, best_size, m.cuf.Get(n));
    if (rewrite && static_cast<size_t>(n) < best_size && rewrite(row, from, to, s)) Consider(best, best_size, s);
  } else {
    if (Repeated(m.cub1, n, best_size, s)) Consider(best, best_size, s);
    if (!m.cub.Get(n).empty()) Consider(best, best_size, m.cub.Get(n));
  }
  if (best_size == kNoWay) return false;
  out = std::move(best);
  return true;
}

// The cursor address of (row, col), kept once made.
const std::string& Address(CursorMoves& m, int row, int col) {
  std::string& s = m.cup[static_cast<size_t>(row * m.width + col)];
  if (s.empty()) s = Expand(m.cup_cap, row, col);
  return s;
}

}  // namespace

const std::string& ExpansionCache::Get(int n) {
  static const std::string none;
  if (cap.empty() || n < 0 || static_cast<size_t>(n) >= values.size()) return none;
  std::string& s = values[static_cast<size_t>(n)];
  if (s.empty()) s = second ? Expand(cap, 0, n) : Expand(cap, n);
  return s;
}

void InitCursorMoves(CursorMoves& m, const TerminalCaps& caps, int width, int height) {
  m = CursorMoves{};
  m.width = width;
  m.height = height;
  m.cr = caps.cr;
  m.home = caps.home;
  m.cub1 = caps.cub1;
  m.cuf1 = caps.cuf1;
  m.cuu1 = caps.cuu1;
  m.ri = caps.ri;
  // The terminal's own one-row move down is a line feed on most terminals.
  m.line_feed = caps.cud1 == "\n" || caps.ind == "\n";
  if (caps.cud1 != "\n") m.cud1 = caps.cud1;
  m.cup_cap = caps.cup;
  m.cup.assign(static_cast<size_t>(width) * static_cast<size_t>(height), std::string());
  auto init = [&](ExpansionCache& cache, const std::string& cap, int size) {
    cache.cap = cap;
    cache.values.assign(static_cast<size_t>(size), std::string());
  };
  init(m.hpa, caps.hpa, width);
  init(m.vpa, caps.vpa, height);
  init(m.cuf, caps.cuf, width);
  init(m.cub, caps.cub, width);
  init(m.cud, caps.cud, height);
  init(m.cuu, caps.cuu, height);
}

std::string ShortestMove(CursorMoves& m, const CursorState& at, int row, int col, int scroll_bottom,
                         const RewriteCells& rewrite) {
  std::string best = Address(m, row, col);
  size_t best_size = best.size();
  std::string v, h;
  // From the top left corner.
  if (!m.home.empty() && m.home.size() < best_size && Vertical(m, 0, row, scroll_bottom, v) &&
      Horizontal(m, row, 0, col, rewrite, h))
    Consider(best, best_size, m.home + v + h);
  if (at.row < 0) return best;
  // From where the cursor is: up or down, then along the row (or along first).
  if (!at.wrap_pending) {
    if (Vertical(m, at.row, row, scroll_bottom, v) && Horizontal(m, row, at.col, col, rewrite, h))
      Consider(best, best_size, v + h);
    if (at.row != row && Horizontal(m, at.row, at.col, col, rewrite, h) &&
        Vertical(m, at.row, row, scroll_bottom, v))
      Consider(best, best_size, h + v);
  }
  // From the start of its row.
  if (!m.cr.empty() && Vertical(m, at.row, row, scroll_bottom, v) && Horizontal(m, row, 0, col, rewrite, h))
    Consider(best, best_size, m.cr + v + h);
  return best;
}

}  // namespace platform
