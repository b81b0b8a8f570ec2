// cursor_moves.cpp: the candidate ways from one cell to another (an address, a vertical
// part and a horizontal part, a carriage return first), compared by length; only the
// shortest is put together.
#include "platform/terminal/cursor_moves.h"

#include <cstddef>
#include <utility>

namespace platform {
namespace {

// A length no candidate ever has: "no way".
constexpr size_t kNoWay = static_cast<size_t>(-1);

// One part of a move: a kept string sent `times` times, or cells written again.
struct Piece {
  const std::string* unit = nullptr;
  int times = 0;
  std::string glyphs;      // the cells written again, when that is the way
  bool is_glyphs = false;
  size_t size = 0;

  void AppendTo(std::string& out) const {
    if (is_glyphs) {
      out += glyphs;
      return;
    }
    for (int k = 0; k < times; ++k) out += *unit;
  }
};

// Takes `unit` sent `times` times as `best` when it is shorter (and the terminal has it).
void ConsiderUnit(Piece& best, const std::string& unit, int times) {
  if (unit.empty()) return;
  size_t size = unit.size() * static_cast<size_t>(times);
  if (size >= best.size) return;
  best.unit = &unit;
  best.times = times;
  best.is_glyphs = false;
  best.size = size;
}

// The shortest move from row `from` to row `to` in one column; false when there is none.
bool Vertical(CursorMoves& m, int from, int to, int scroll_bottom, Piece& best) {
  best = Piece{};
  if (from == to) return true;
  best.size = kNoWay;
  static const std::string kLineFeed = "\n";
  ConsiderUnit(best, m.vpa.Get(to), 1);
  int n = to > from ? to - from : from - to;
  if (to > from) {
    // Down: a line feed or cud on the row where one scrolls would scroll, and cud stops there.
    if (to <= scroll_bottom) {
      if (m.line_feed) ConsiderUnit(best, kLineFeed, n);
      ConsiderUnit(best, m.cud1, n);
      ConsiderUnit(best, m.cud.Get(n), 1);
    }
  } else {
    ConsiderUnit(best, m.ri, n);
    ConsiderUnit(best, m.cuu1, n);
    ConsiderUnit(best, m.cuu.Get(n), 1);
  }
  return best.size != kNoWay;
}

// The shortest move from column `from` to column `to` on row `row`; false when there is none.
bool Horizontal(CursorMoves& m, int row, int from, int to, const RewriteCells& rewrite, Piece& best) {
  best = Piece{};
  if (from == to) return true;
  best.size = kNoWay;
  ConsiderUnit(best, m.hpa.Get(to), 1);
  if (to == 0) ConsiderUnit(best, m.cr, 1);
  int n = to > from ? to - from : from - to;
  if (to > from) {
    ConsiderUnit(best, m.cuf1, n);
    ConsiderUnit(best, m.cuf.Get(n), 1);
    // Cells written again cost at least a byte each.
    std::string glyphs;
    if (rewrite && static_cast<size_t>(n) < best.size && rewrite(row, from, to, glyphs) && glyphs.size() < best.size) {
      best.size = glyphs.size();
      best.glyphs = std::move(glyphs);
      best.is_glyphs = true;
    }
  } else {
    ConsiderUnit(best, m.cub1, n);
    ConsiderUnit(best, m.cub.Get(n), 1);
  }
  return best.size != kNoWay;
}

// The cursor address of (row, col), kept once made. In column 1 the address CSI row ; 1 H
// goes out as CSI row H: the column's parameter defaults to 1 (ECMA-48), as the
// description's own home, the same address with both left out, has it.
const std::string& Address(CursorMoves& m, int row, int col) {
  std::string& s = m.cup[row * m.width + col];
  if (s.empty()) s = col == 0 && m.cup_defaults ? "\x1b[" + std::to_string(row + 1) + "H" : Expand(m.cup_cap, row, col);
  return s;
}

// The best candidate so far: a first string, then two parts in order.
struct Candidate {
  const std::string* first = nullptr;
  Piece a, b;
  size_t size = kNoWay;
};

// Takes `first` then `a` then `b` as `best` when that is shorter.
void Consider(Candidate& best, const std::string* first, const Piece& a, const Piece& b) {
  size_t size = (first ? first->size() : 0) + a.size + b.size;
  if (size >= best.size) return;
  best.first = first;
  best.a = a;
  best.b = b;
  best.size = size;
}

}  // namespace

const std::string& ExpansionCache::Get(int n) {
  static const std::string none;
  if (cap.empty() || n < 0 || n >= limit) return none;
  // All at the first use, so that no string handed out moves later.
  if (values.empty()) values.resize(static_cast<size_t>(limit));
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
  m.cup_defaults = caps.cup == "\x1b[%i%p1%d;%p2%dH" && caps.home == "\x1b[H";
  m.hpa.Reset(caps.hpa, width);
  m.vpa.Reset(caps.vpa, height);
  m.cuf.Reset(caps.cuf, width);
  m.cub.Reset(caps.cub, width);
  m.cud.Reset(caps.cud, height);
  m.cuu.Reset(caps.cuu, height);
}

std::string ShortestMove(CursorMoves& m, const CursorState& at, int row, int col, int scroll_bottom,
                         const RewriteCells& rewrite) {
  Candidate best;
  Piece none, v, h;
  Consider(best, &Address(m, row, col), none, none);
  // From the top left corner.
  if (!m.home.empty() && m.home.size() < best.size && Vertical(m, 0, row, scroll_bottom, v) &&
      Horizontal(m, row, 0, col, rewrite, h))
    Consider(best, &m.home, v, h);
  if (at.row >= 0) {
    // From where the cursor is: up or down, then along the row (or along first).
    if (!at.wrap_pending && Vertical(m, at.row, row, scroll_bottom, v)) {
      if (Horizontal(m, row, at.col, col, rewrite, h)) Consider(best, nullptr, v, h);
      if (at.row != row && Horizontal(m, at.row, at.col, col, rewrite, h)) Consider(best, nullptr, h, v);
    }
    // From the start of its row.
    if (!m.cr.empty() && m.cr.size() < best.size && Vertical(m, at.row, row, scroll_bottom, v) &&
        Horizontal(m, row, 0, col, rewrite, h))
      Consider(best, &m.cr, v, h);
  }
  std::string out;
  if (best.first) out += *best.first;
  best.a.AppendTo(out);
  best.b.AppendTo(out);
  return out;
}

}  // namespace platform
