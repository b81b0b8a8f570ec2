// cheapest_search.cpp: the search for the cheapest sequence of a frame in which no row
// scrolls: each changed row's plans (its changed cells written, after a shift in place or an
// erase or not), a dynamic program over the rows in either order and over the erase of the
// rest of the screen from any row, and the shortest move between by the description's strings.
#include "cheapest_search.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

constexpr size_t kNoWay = std::numeric_limits<size_t>::max() / 4;
constexpr int kLongestShift = 16;

// What a cell looks like: its character (a blank for none), whether it is in reverse video,
// and whether it has colours or other attributes, which the search never writes (such a
// cell may only stay, or move with its row).
struct Look {
  char32_t ch = ' ';
  bool reverse = false;
  int fg = -1, bg = -1;
  bool attributes = false;  // bold, blink or underline
  bool operator==(const Look&) const = default;
  bool Writable() const { return fg == -1 && bg == -1 && !attributes; }
};
using Row = std::vector<Look>;

bool IsBlank(Look l) { return l.ch == ' ' && !l.reverse && l.bg == -1; }

// UTF-8 of a code point.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// One part of a plan: a string that needs the terminal's own pen (an erase, a shift), a move,
// or a cell written in its look.
struct Item {
  enum Kind { kEdit, kMove, kCell } kind;
  std::string bytes;  // the edit's or the move's
  Look cell;
};

// The pen the terminal draws with: its own, reverse video, or not known.
enum class Pen { kOwn, kReverse, kUnknown };

// Where the cursor stands (0-based), and whether the last column's wrap is pending.
struct At {
  int row = 0, col = 0;
  bool pending = false;
  auto operator<=>(const At&) const = default;
};

// The search's view of the terminal: its strings and size.
struct Terminal {
  const Description& d;
  int rows, cols;
  std::string reset;  // the attribute reset without its character-set parts, which nothing here changes
};

// `unit` sent `k` times; empty when the description lacks it.
std::string Times(const std::string& unit, int k) {
  std::string s;
  for (int i = 0; i < k && !unit.empty(); ++i) s += unit;
  return s;
}

// The shortest of the strings offered, none offered empty.
struct Shortest {
  std::string& best;
  size_t size = kNoWay;
  void Consider(const std::string& s) {
    if (!s.empty() && s.size() < size) best = s, size = s.size();
  }
};

// The shortest vertical move from row `a` to row `b` in one column; false where none is
// safe: line feeds and relative moves stay inside the scroll region (every row but the last)
// and never pass its edges, where they would scroll or stop.
bool Vertical(const Terminal& t, int a, int b, std::string& best) {
  best.clear();
  if (a == b) return true;
  Shortest way{best};
  const Description& d = t.d;
  way.Consider(Param(d.vpa, b));
  const int n = std::abs(b - a), last = t.rows - 1;
  if (b > a && b < last) {
    way.Consider(std::string(static_cast<size_t>(n), '\n'));
    if (d.cud1 != "\n") way.Consider(Times(d.cud1, n));
    way.Consider(Param(d.cud, n));
  } else if (b < a) {
    way.Consider(Times(d.ri, n));
    way.Consider(Times(d.cuu1, n));
    way.Consider(Param(d.cuu, n));
  }
  return way.size != kNoWay;
}

// The shortest move along a row from column `a` to `b`.
bool Horizontal(const Terminal& t, int a, int b, std::string& best) {
  best.clear();
  if (a == b) return true;
  Shortest way{best};
  const Description& d = t.d;
  way.Consider(Param(d.hpa, b));
  if (b == 0) way.Consider(d.cr);
  const int n = std::abs(b - a);
  if (b > a) {
    way.Consider(Times(d.cuf1, n));
    way.Consider(Param(d.cuf, n));
  } else {
    way.Consider(Times(d.cub1, n));
    way.Consider(Param(d.cub, n));
  }
  return way.size != kNoWay;
}

// The address of (row, col); in column 1 CSI row H where the address is CSI row ; column H
// and home CSI H (the column's parameter defaults to 1).
std::string Address(const Terminal& t, int row, int col) {
  if (col == 0 && t.d.cup == "\x1b[%i%p1%d;%p2%dH" && t.d.home == "\x1b[H") {
    return "\x1b[" + std::to_string(row + 1) + "H";
  }
  return Param(t.d.cup, row, col);
}

// The shortest move from `from` to (row, col).
std::string Move(const Terminal& t, At from, int row, int col) {
  if (!from.pending && from.row == row && from.col == col) return {};
  std::string best = Address(t, row, col), v, h;
  auto consider = [&](const std::string& s) {
    if (s.size() < best.size()) best = s;
  };
  if (!t.d.home.empty() && Vertical(t, 0, row, v) && Horizontal(t, 0, col, h)) consider(t.d.home + v + h);
  if (!from.pending && Vertical(t, from.row, row, v) && Horizontal(t, from.col, col, h)) consider(v + h);
  if (!t.d.cr.empty() && Vertical(t, from.row, row, v) && Horizontal(t, 0, col, h)) consider(t.d.cr + v + h);
  return best;
}

// The bytes of `items` from pen `pen`, which ends as the pen they leave.
std::string Render(const Terminal& t, const std::vector<Item>& items, Pen& pen) {
  std::string out;
  for (const Item& it : items) {
    if (it.kind == Item::kMove) {
      out += it.bytes;
      continue;
    }
    const bool reverse = it.kind == Item::kCell && it.cell.reverse;
    if (reverse && pen != Pen::kReverse) {
      if (pen != Pen::kOwn) out += t.reset;
      out += t.d.rev;
      pen = Pen::kReverse;
    } else if (!reverse && pen != Pen::kOwn) {
      out += t.reset;
      pen = Pen::kOwn;
    }
    out += it.kind == Item::kEdit ? it.bytes : Utf8(it.cell.ch);
  }
  return out;
}

// One way of bringing a row right: where the cursor must be first, what goes out, and where
// the cursor is after; `possible` false where it would have to write a cell the search does not.
struct Plan {
  int row = 0, col = 0;
  std::vector<Item> items;
  At end;
  bool possible = true;
};

// Appends to `p` what writes the cells of `want` that `have` shows otherwise, from column
// `from` (where the cursor stands) on: runs of changed cells, joined where writing the cells
// between costs less than moving over them, and the rest of the row erased where only
// blanks follow and that is shorter.
void Rewrite(const Terminal& t, Plan& p, Row have, const Row& want, int from) {
  const int w = t.cols;
  int at = from;
  auto differs = [&](int k) { return !(have[static_cast<size_t>(k)] == want[static_cast<size_t>(k)]); };
  int last = w - 1;
  while (last >= from && !differs(last)) --last;
  int tail = w;  // blanks from here to the end
  while (tail > 0 && IsBlank(want[static_cast<size_t>(tail - 1)])) --tail;
  for (int k = from; k <= last; ++k) {
    if (!differs(k)) continue;
    if (k >= tail && !t.d.el.empty() && static_cast<int>(t.d.el.size()) < last - k + 1) {
      std::string h;
      if (k != at && Horizontal(t, at, k, h)) p.items.push_back({Item::kMove, h, {}});
      else if (k != at) p.items.push_back({Item::kMove, Address(t, p.row, k), {}});
      p.items.push_back({Item::kEdit, t.d.el, {}});
      at = k;
      break;
    }
    if (k != at) {
      std::string h;
      Horizontal(t, at, k, h);
      // Cells already right between: written again where that is shorter than the move.
      bool rewrite = k > at && !h.empty() && static_cast<size_t>(k - at) <= h.size();
      for (int c = at; rewrite && c < k; ++c) rewrite = !have[static_cast<size_t>(c)].reverse && have[static_cast<size_t>(c)].Writable();
      if (rewrite) {
        for (int c = at; c < k; ++c) p.items.push_back({Item::kCell, {}, have[static_cast<size_t>(c)]});
      } else {
        p.items.push_back({Item::kMove, h.empty() ? Address(t, p.row, k) : h, {}});
      }
    }
    // A run of one glyph by the terminal's repeat where that is shorter; it ends two columns
    // short of the margin, where some terminals (libvterm) leave the wrap pending.
    int run = k;
    while (run + 1 <= last && run + 1 < w - 2 && differs(run + 1) && want[static_cast<size_t>(run + 1)] == want[static_cast<size_t>(k)]) ++run;
    const Look cell = want[static_cast<size_t>(k)];
    std::string repeat = cell.ch < 0x80 && !t.d.rep.empty() ? Param(t.d.rep, static_cast<int>(cell.ch), run - k + 1) : "";
    p.possible = p.possible && cell.Writable();
    if (run > k && !repeat.empty() && repeat.size() < static_cast<size_t>(run - k + 1)) {
      p.items.push_back({Item::kCell, {}, cell});
      p.items.push_back({Item::kMove, repeat.substr(1), {}});  // the glyph is the first byte
      at = run + 1;
      k = run;
      continue;
    }
    p.items.push_back({Item::kCell, {}, cell});
    at = k + 1;
  }
  p.end = {p.row, std::min(at, w - 1), at == w && t.d.wraps && t.d.wrap_deferred};
}

// The first column where `have` and `want` differ; the row's width where none does.
int FirstChange(const Row& have, const Row& want) {
  int k = 0;
  while (k < static_cast<int>(want.size()) && have[static_cast<size_t>(k)] == want[static_cast<size_t>(k)]) ++k;
  return k;
}

// The plans for row `row`: its changed cells written; erased from the first change first;
// and 1 to 16 characters deleted there, blanks inserted or glyphs written in insert mode
// first, where the description has them and the row is not the last.
std::vector<Plan> PlansFor(const Terminal& t, int row, const Row& have, const Row& want) {
  std::vector<Plan> plans;
  const int w = t.cols, first = FirstChange(have, want);
  if (first == w) return plans;
  auto plan_after = [&](const std::vector<Item>& edit, const Row& shifted, int at) {
    Plan p;
    p.row = row;
    p.col = first;
    p.items = edit;
    Rewrite(t, p, shifted, want, at);
    for (const Item& it : edit) p.possible = p.possible && (it.kind != Item::kCell || it.cell.Writable());
    if (p.possible) plans.push_back(std::move(p));
  };
  plan_after({}, have, first);
  if (!t.d.el.empty()) {
    Row erased = have;
    std::fill(erased.begin() + first, erased.end(), Look{});
    plan_after({{Item::kEdit, t.d.el, {}}}, erased, first);
  }
  if (row == t.rows - 1) return plans;
  for (int n = 1; n <= kLongestShift && first + n < w; ++n) {
    auto counted = [&](const std::string& unit, const std::string& counted_cap) {
      std::string best;
      Shortest way{best};
      way.Consider(Times(unit, n));
      way.Consider(Param(counted_cap, n));
      return best;
    };
    const std::string dch = counted(t.d.dch1, t.d.dch), ich = counted(t.d.ich1, t.d.ich);
    if (!dch.empty()) {
      Row shifted = have;
      std::copy(have.begin() + first + n, have.end(), shifted.begin() + first);
      std::fill(shifted.end() - n, shifted.end(), Look{});
      plan_after({{Item::kEdit, dch, {}}}, shifted, first);
    }
    Row opened = have;
    std::copy_backward(have.begin() + first, have.end() - n, opened.end());
    if (!ich.empty()) {
      std::fill(opened.begin() + first, opened.begin() + first + n, Look{});
      plan_after({{Item::kEdit, ich, {}}}, opened, first);
    }
    if (!t.d.smir.empty() && !t.d.rmir.empty() && first + n < w - 1) {
      std::vector<Item> edit = {{Item::kEdit, t.d.smir, {}}};
      for (int k = first; k < first + n; ++k) {
        edit.push_back({Item::kCell, {}, want[static_cast<size_t>(k)]});
        opened[static_cast<size_t>(k)] = want[static_cast<size_t>(k)];
      }
      edit.push_back({Item::kEdit, t.d.rmir, {}});
      plan_after(edit, opened, first + n);
    }
  }
  return plans;
}

// A way found so far: what went out, where the cursor stands, and the pen.
struct State {
  std::string bytes;
  At at;
  Pen pen;
};

// A move to (row, col): the shortest move, or a vertical move and then the cells of the row
// up to the column written again (they stay as `want` has them), where that is shorter; none
// where the last column's wrap is pending in that very cell (the cursor shows there).
std::string MoveOrRewrite(const Terminal& t, const State& s, const std::vector<Row>& want, int row, int col) {
  if (s.at.pending && s.at.row == row && s.at.col == col) return {};
  std::string move = Move(t, s.at, row, col), v;
  if (s.at.pending || col <= s.at.col || s.pen != Pen::kOwn || !Vertical(t, s.at.row, row, v)) return move;
  std::string glyphs;
  for (int c = s.at.col; c < col; ++c) {
    Look l = want[static_cast<size_t>(row)][static_cast<size_t>(c)];
    if (l.reverse || !l.Writable()) return move;
    glyphs += Utf8(l.ch);
  }
  return v.size() + glyphs.size() < move.size() ? v + glyphs : move;
}

// Keeps the cheapest state for each place and pen.
void Keep(std::map<std::tuple<At, int>, State>& states, State s) {
  auto key = std::make_tuple(s.at, static_cast<int>(s.pen));
  auto found = states.find(key);
  if (found == states.end() || s.bytes.size() < found->second.bytes.size()) states[key] = std::move(s);
}

// Every state `from` goes on to, with the plans of the rows in `order` one after the other.
std::vector<State> DrawRows(const Terminal& t, std::vector<State> from, const std::vector<int>& order,
                            const std::vector<Row>& have, const std::vector<Row>& want) {
  for (int row : order) {
    std::vector<Plan> plans = PlansFor(t, row, have[static_cast<size_t>(row)], want[static_cast<size_t>(row)]);
    if (plans.empty()) continue;
    std::map<std::tuple<At, int>, State> next;
    for (const State& s : from) {
      for (const Plan& p : plans) {
        State n = s;
        n.bytes += MoveOrRewrite(t, s, want, p.row, p.col);
        n.bytes += Render(t, p.items, n.pen);
        n.at = p.end;
        Keep(next, std::move(n));
      }
    }
    from.clear();
    for (auto& [key, s] : next) from.push_back(std::move(s));
  }
  return from;
}

// The screen's cells as the search sees them.
std::vector<Row> RowsOf(const Screen& s) {
  std::vector<Row> rows(static_cast<size_t>(s.rows), Row(static_cast<size_t>(s.columns)));
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.columns; ++c) {
      const ScreenCell& cell = s.cells[static_cast<size_t>(r * s.columns + c)];
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] =
          Look{cell.ch == 0 ? U' ' : cell.ch, cell.reverse, cell.fg, cell.bg, cell.bold || cell.blink || cell.underline};
    }
  }
  return rows;
}

}  // namespace

std::string CheapestFrame(const Description& d, const Screen& before, const Screen& after, bool pen_default,
                          bool pending, const std::string& look) {
  if (d.term.empty()) return {};
  std::vector<Row> have = RowsOf(before), want = RowsOf(after);
  std::string reset = d.sgr0;
  for (const std::string part : {"\x1b(B", "\x0f"}) {
    for (size_t at; (at = reset.find(part)) != std::string::npos;) reset.erase(at, part.size());
  }
  const Terminal t{d, after.rows, after.columns, reset};
  const At start{before.cursor.row - 1, before.cursor.column - 1, pending};
  const State first{"", start, pen_default ? Pen::kOwn : Pen::kUnknown};
  std::vector<int> changed;
  for (int r = 0; r < t.rows; ++r) {
    if (have[static_cast<size_t>(r)] != want[static_cast<size_t>(r)]) changed.push_back(r);
  }
  std::vector<State> ends = DrawRows(t, {first}, changed, have, want);
  std::vector<int> upward(changed.rbegin(), changed.rend());
  for (State& s : DrawRows(t, {first}, upward, have, want)) ends.push_back(std::move(s));
  // The rest of the screen erased from a changed row's first change, the rows above drawn first.
  for (size_t i = 0; i < changed.size() && !d.ed.empty(); ++i) {
    const int row = changed[i];
    std::vector<int> above(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<State> before_erase = DrawRows(t, {first}, above, have, want);
    std::vector<Row> erased = have;
    const int col = FirstChange(have[static_cast<size_t>(row)], want[static_cast<size_t>(row)]);
    std::fill(erased[static_cast<size_t>(row)].begin() + col, erased[static_cast<size_t>(row)].end(), Look{});
    std::vector<int> rest;
    for (int r = row; r < t.rows; ++r) {
      if (r > row) std::fill(erased[static_cast<size_t>(r)].begin(), erased[static_cast<size_t>(r)].end(), Look{});
      rest.push_back(r);
    }
    std::vector<State> at_erase;
    for (State s : before_erase) {
      s.bytes += Move(t, s.at, row, col);
      std::vector<Item> edit = {{Item::kEdit, d.ed, {}}};
      s.bytes += Render(t, edit, s.pen);
      s.at = {row, col, false};
      at_erase.push_back(std::move(s));
    }
    for (State& s : DrawRows(t, at_erase, rest, erased, want)) ends.push_back(std::move(s));
  }
  std::string best;
  size_t best_size = kNoWay;
  for (const State& s : ends) {
    std::string bytes = s.bytes;
    if (after.cursor_visible) bytes += MoveOrRewrite(t, s, want, after.cursor.row - 1, after.cursor.column - 1);
    bytes += look;
    if (bytes.size() < best_size) best = bytes, best_size = bytes.size();
  }
  return best;
}

}  // namespace e2e
