// row_ways.cpp: the ways a changed row is drawn (its changed cells, erased from the first
// change, the rest of it shifted in place by characters deleted or inserted) and the rest
// of the screen erased, each where it may pay and only where it is right, the cheapest kept.
#include "platform/terminal/row_ways.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/drawing.h"

namespace platform {
namespace {

// Brings row `row` of the terminal to `want`: changed cells only, runs of one look by the
// repeat, the rest of the row by an erase where only default blanks follow; with
// `erase_first`, the row is erased from its first change before anything is drawn.
void DrawRowCells(Renderer& r, int row, const Cell* want, int width, bool erase_first) {
  Cell* have = &r.shown[Index(r, row, 0)];
  bool known = r.row_known[static_cast<size_t>(row)] != 0;
  auto differs = [&](int k) { return !known || !Same(r, want[k], have[k]); };
  int first = 0;
  while (first < width && !differs(first)) ++first;
  const std::string& el = r.edits.el;
  if (first < width && erase_first && !el.empty()) {
    EraseToEnd(r, row, first, width);
    known = true;
  }
  r.row_known[static_cast<size_t>(row)] = 1;
  int last = width - 1;
  while (last >= first && !differs(last)) --last;
  // Default blanks from `tail` on: an erase to the end of the row draws them all.
  int tail = width;
  while (tail > 0 && IsDefaultBlank(r, want[tail - 1])) --tail;
  for (int k = first; k <= last;) {
    if (!differs(k)) {
      have[k] = want[k];
      ++k;
      continue;
    }
    if (k >= tail && !el.empty() && last - k + 1 > static_cast<int>(el.size())) {
      EraseToEnd(r, row, k, width);
      std::copy(want + k, want + width, have + k);
      return;
    }
    // The run of one look from here, up to its last change. It stops two columns short of
    // the margin: a repeat that ends next to the last column leaves some terminals (libvterm)
    // with the wrap pending, so that the last column's glyph would go to the next row.
    int end = k;
    while (end < last && end + 1 < r.term_width - 2 && Same(r, want[end + 1], want[k])) ++end;
    while (end > k && !differs(end)) --end;
    if (RepeatPays(r, want[k], end - k + 1)) {
      PutRun(r, row, k, end - k + 1, want + k);
      k = end + 1;
      continue;
    }
    PutCell(r, row, k, want[k]);
    ++k;
  }
  // The shadow holds the image's own cells wherever the terminal shows their look.
  for (int k = 0; k < width; ++k) {
    if (Same(r, want[k], have[k])) have[k] = want[k];
  }
}

// The longest shift of a row's cells in place that is tried: the editor's keys move the rest
// of an entry's row by one cell, a tab by up to eight.
constexpr int kLongestShift = 16;

// A changed row against what the terminal shows there, and the shifts of the shown cells in
// place (`count` cells deleted or inserted at its first change) that bring the most cells right.
struct RowChange {
  int row;
  const Cell* want;
  int width;
  int first;             // the first cell that looks different
  int deleted = 0;       // the deletion that brings most cells right (0: none does)
  int delete_gain = 0;   //   and how many more are right after it
  int inserted = 0;      // the same for an insertion
  int insert_gain = 0;
};

// How many more cells from `first` on look right once `count` cells are deleted there
// (`count` > 0) or inserted (< 0), the rest of the row moving with them. What comes in (the
// blanks at the row's end, the blanks opened) counts as the erase pen's blanks, or as wrong
// where it shows the terminal's own background.
int ShiftGain(const Renderer& r, const Cell* have, const Cell* want, int width, int first, int count) {
  auto blank_in = [&](int k) { return !r.fill_unknown && IsDefaultBlank(r, want[k]); };
  int gain = 0;
  for (int k = first; k < width; ++k) {
    bool after;
    if (count > 0) after = k < width - count ? Same(r, want[k], have[k + count]) : blank_in(k);
    else after = k < first - count ? blank_in(k) : Same(r, want[k], have[k + count]);
    gain += static_cast<int>(after) - static_cast<int>(Same(r, want[k], have[k]));
  }
  return gain;
}

// Row `row` seen against the shown row, with its best shifts in place. Only shifts that move
// the first changed cell right are looked at: the rest of the row really moved with it.
RowChange ChangeOf(const Renderer& r, int row, const Cell* want, int width) {
  const Cell* have = &r.shown[Index(r, row, 0)];
  RowChange c{row, want, width, 0};
  while (c.first < width && Same(r, want[c.first], have[c.first])) ++c.first;
  for (int n = 1; n <= kLongestShift && c.first + n < width; ++n) {
    if (Same(r, want[c.first], have[c.first + n])) {
      int gain = ShiftGain(r, have, want, width, c.first, n);
      if (gain > c.delete_gain) c.deleted = n, c.delete_gain = gain;
    }
    if (Same(r, want[c.first + n], have[c.first])) {
      int gain = ShiftGain(r, have, want, width, c.first, -n);
      if (gain > c.insert_gain) c.inserted = n, c.insert_gain = gain;
    }
  }
  return c;
}

// Whether the terminal's row is the image's row, so that a shift moves no cell it does not show.
bool RowsEndAtTheMargin(const Renderer& r) { return r.width == r.term_width; }

// Whether characters may be deleted and inserted on row `row`: terminals ignore both outside
// the scroll region (libvterm, and DEC's own), whose top is row 0 here.
bool InScrollRegion(const Renderer& r, int row) { return row <= ScrollBottom(r); }

// Writes cells `from`..`to`-1 of `c` now: what a shift brought in that shows the terminal's
// own background.
void WriteBroughtIn(Renderer& r, const RowChange& c, int from, int to) {
  for (int k = from; k < to; ++k) PutCell(r, c.row, k, c.want[k]);
}

// Deletes `c.deleted` characters at the first change: the rest of the row moves left, and
// blanks of the erase pen come in at its end.
void DeleteCharacters(Renderer& r, const RowChange& c) {
  MoveTo(r, c.row, c.first);
  SetScrollPen(r);
  r.out += r.edits.dch.Get(c.deleted);
  Cell* have = &r.shown[Index(r, c.row, 0)];
  std::copy(have + c.first + c.deleted, have + c.width, have + c.first);
  std::fill(have + c.width - c.deleted, have + c.width, Cell{' ', 7});
  if (r.fill_unknown) WriteBroughtIn(r, c, c.width - c.deleted, c.width);
}

// Opens `c.inserted` blanks of the erase pen at the first change: the rest of the row moves
// right, and what passes its end is gone. The cursor stays.
void InsertBlanks(Renderer& r, const RowChange& c) {
  MoveTo(r, c.row, c.first);
  SetScrollPen(r);
  r.out += r.edits.ich.Get(c.inserted);
  Cell* have = &r.shown[Index(r, c.row, 0)];
  std::copy_backward(have + c.first, have + c.width - c.inserted, have + c.width);
  std::fill(have + c.first, have + c.first + c.inserted, Cell{' ', 7});
  if (r.fill_unknown) WriteBroughtIn(r, c, c.first, c.first + c.inserted);
}

// Writes the image's `c.inserted` cells at the first change in insert mode, which pushes
// the rest of the row right; insert mode ends before anything else goes out.
void InsertGlyphs(Renderer& r, const RowChange& c) {
  MoveTo(r, c.row, c.first);
  r.out += r.edits.smir;
  for (int k = c.first; k < c.first + c.inserted; ++k) {
    SetPenFor(r, c.want[k]);
    const Utf8Glyph& g = Cp437Glyph(c.want[k].ch);
    r.out.append(g.bytes, g.size);
  }
  r.out += r.edits.rmir;
  Cell* have = &r.shown[Index(r, c.row, 0)];
  std::copy_backward(have + c.first, have + c.width - c.inserted, have + c.width);
  std::copy(c.want + c.first, c.want + c.first + c.inserted, have + c.first);
  r.cur_col = c.first + c.inserted;
}

// Erases the row from its first change.
void EraseFromFirstChange(Renderer& r, const RowChange& c) { EraseToEnd(r, c.row, c.first, c.width); }

// Whether a way may pay for row `c`: the changed cells alone always may; erasing first where
// as many cells must become blank as the erase costs or more (it leaves the cursor at the
// first, which may save the move back); a shift where it brings more cells right than its
// edit costs (a byte each at least otherwise), on a terminal that has it.
bool Always(Renderer&, const RowChange&) { return true; }
bool ErasingMayPay(Renderer& r, const RowChange& c) {
  if (r.edits.el.empty()) return false;
  const Cell* have = &r.shown[Index(r, c.row, 0)];
  int blanks = 0;
  for (int k = c.first; k < c.width; ++k) blanks += IsDefaultBlank(r, c.want[k]) && !Same(r, c.want[k], have[k]);
  return blanks >= static_cast<int>(r.edits.el.size());
}
bool DeletingMayPay(Renderer& r, const RowChange& c) {
  if (c.deleted == 0 || !RowsEndAtTheMargin(r) || !InScrollRegion(r, c.row)) return false;
  const std::string& edit = r.edits.dch.Get(c.deleted);
  return !edit.empty() && c.delete_gain > static_cast<int>(edit.size());
}
bool InsertingBlanksMayPay(Renderer& r, const RowChange& c) {
  if (c.inserted == 0 || !RowsEndAtTheMargin(r) || !InScrollRegion(r, c.row)) return false;
  const std::string& edit = r.edits.ich.Get(c.inserted);
  return !edit.empty() && c.insert_gain > static_cast<int>(edit.size());
}
bool InsertModeMayPay(Renderer& r, const RowChange& c) {
  // Never into the last column: what a terminal does with the wrap in insert mode differs.
  return c.inserted > 0 && RowsEndAtTheMargin(r) && !r.edits.smir.empty() && c.first + c.inserted < c.width &&
         c.insert_gain > static_cast<int>(r.edits.smir.size() + r.edits.rmir.size());
}

// The ways a changed row may be drawn: each starts with its edit (none for the first), then
// draws the cells that still differ. Every way that may pay is drawn, and the cheapest kept.
struct RowWay {
  bool (*may_pay)(Renderer&, const RowChange&);
  void (*start)(Renderer&, const RowChange&);
};
constexpr RowWay kRowWays[] = {
    // may pay where        first edit              the way
    {Always,                nullptr},               // the changed cells alone
    {ErasingMayPay,         EraseFromFirstChange},  // erased from the first change, then drawn
    {DeletingMayPay,        DeleteCharacters},      // the rest of the row moved left (dch)
    {InsertingBlanksMayPay, InsertBlanks},          // the rest moved right, blanks opened (ich)
    {InsertModeMayPay,      InsertGlyphs},          // the rest moved right by glyphs (smir)
};

// Draws row `c` one way.
void DrawRowWay(Renderer& r, const RowChange& c, const RowWay& way) {
  if (way.start) way.start(r, c);
  DrawRowCells(r, c.row, c.want, c.width, false);
}

}  // namespace

void DrawRowAs(Renderer& r, int row, const Cell* want, int width, NextPlace next) {
  bool known = r.row_known[static_cast<size_t>(row)] != 0;
  const Cell* have = &r.shown[Index(r, row, 0)];
  if (known && std::equal(want, want + width, have)) return;
  if (!known) return DrawRowCells(r, row, want, width, true);
  RowChange change = ChangeOf(r, row, want, width);
  const RowWay* ways[std::size(kRowWays)];
  size_t count = 0;
  for (const RowWay& way : kRowWays) {
    if (way.may_pay(r, change)) ways[count++] = &way;
  }
  if (count == 1) return DrawRowWay(r, change, *ways[0]);
  size_t start = r.out.size();
  RowMark before = MarkRow(r, row, start);
  RowMark best = before;
  size_t best_size = kNoLimit;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) BackToRow(r, row, before);
    DrawRowWay(r, change, *ways[k]);
    size_t size = r.out.size() - start + (next.row >= 0 ? MoveString(r, next.row, next.col).size() : 0);
    if (size < best_size) {
      best_size = size;
      best = MarkRow(r, row, start);
    }
  }
  BackToRow(r, row, best);
}

namespace {

// For each row, whether a row below it must become blank whole and the terminal does not
// show it so: only then may erasing the rest of the screen pay (else erasing each row costs
// as much).
std::vector<uint8_t> BlankRowsBelow(const Renderer& r, const ScreenImage& image, int rows, int cols) {
  std::vector<uint8_t> below(static_cast<size_t>(rows), 0);
  for (int row = rows - 1; row > 0 && !r.edits.ed.empty(); --row) {
    const Cell* want = &image.cells[Index(r, row, 0)];
    const Cell* have = &r.shown[Index(r, row, 0)];
    bool same = r.row_known[static_cast<size_t>(row)] && std::equal(want, want + cols, have);
    bool blank = !same && std::all_of(want, want + cols, [&](Cell c) { return IsDefaultBlank(r, c); });
    bool shown_blank = r.row_known[static_cast<size_t>(row)] &&
                       std::all_of(have, have + cols, [&](Cell c) { return IsDefaultBlank(r, c); });
    below[static_cast<size_t>(row - 1)] = below[static_cast<size_t>(row)] || (blank && !shown_blank);
  }
  return below;
}

// Whether erasing the screen from row `row`'s first change on may pay: the terminal may erase
// so, the row is known and changed (`first`: its first change), and a row below must become
// blank (`blank_below`).
bool EraseBelowMayPay(const Renderer& r, const ScreenImage& image, int row, int cols, bool blank_below, int& first) {
  if (r.edits.ed.empty() || !blank_below || !r.row_known[static_cast<size_t>(row)]) return false;
  const Cell* want = &image.cells[Index(r, row, 0)];
  const Cell* have = &r.shown[Index(r, row, 0)];
  for (first = 0; first < cols && Same(r, want[first], have[first]);) ++first;
  return first < cols;
}

// Erases from (row, col) to the end of the screen, as blanks in the erase pen's background;
// the insert cursor's reversed cell goes with it where it stood there.
void EraseBelow(Renderer& r, int row, int col, int rows) {
  MoveTo(r, row, col);
  SetErasePen(r);
  r.out += r.edits.ed;
  size_t from = Index(r, row, col);
  std::fill(r.shown.begin() + static_cast<std::ptrdiff_t>(from), r.shown.end(), Cell{' ', 7});
  std::fill(r.row_known.begin() + row, r.row_known.begin() + rows, uint8_t{1});
  if (r.reversed_row >= 0 && Index(r, r.reversed_row, r.reversed_col) >= from) r.reversed_row = r.reversed_col = -1;
}

// For each row, where the cursor goes after it: the first change of the next row that the
// terminal does not show as the image has it, or after the last such the image's cursor.
std::vector<NextPlace> NextPlaces(const Renderer& r, const ScreenImage& image, int rows, int cols) {
  std::vector<NextPlace> next(static_cast<size_t>(rows));
  NextPlace after;
  if (image.cursor_visible) CursorCell(r, image, after.row, after.col);
  for (int row = rows - 1; row >= 0; --row) {
    next[static_cast<size_t>(row)] = after;
    const Cell* want = &image.cells[Index(r, row, 0)];
    const Cell* have = &r.shown[Index(r, row, 0)];
    if (r.row_known[static_cast<size_t>(row)] && std::equal(want, want + cols, have)) continue;
    int first = 0;
    while (r.row_known[static_cast<size_t>(row)] && first < cols && Same(r, want[first], have[first])) ++first;
    if (first < cols) after = NextPlace{row, first};
  }
  return next;
}

// Draws rows `from`.. of `image`; false as soon as more than `limit` bytes are built.
bool DrawRowsFrom(Renderer& r, const ScreenImage& image, int from, size_t limit, const std::vector<NextPlace>& next) {
  int rows = std::min(r.height, r.term_height);
  int cols = std::min(r.width, r.term_width);
  for (int row = from; row < rows; ++row) {
    DrawRowAs(r, row, &image.cells[Index(r, row, 0)], cols, next[static_cast<size_t>(row)]);
    if (r.out.size() > limit) return false;
  }
  return true;
}

}  // namespace

bool DrawRows(Renderer& r, const ScreenImage& image, size_t limit) {
  int rows = std::min(r.height, r.term_height);
  int cols = std::min(r.width, r.term_width);
  const std::vector<uint8_t> blank_below = BlankRowsBelow(r, image, rows, cols);
  const std::vector<NextPlace> next = NextPlaces(r, image, rows, cols);
  FrameMark erased;
  bool have_erased = false;
  for (int row = 0; row < rows; ++row) {
    int first = 0;
    if (EraseBelowMayPay(r, image, row, cols, blank_below[static_cast<size_t>(row)] != 0, first)) {
      FrameMark here = MarkFrame(r);
      EraseBelow(r, row, first, rows);
      if (DrawRowsFrom(r, image, row, limit, next)) {
        limit = r.out.size();
        erased = MarkFrame(r);
        have_erased = true;
      }
      BackToFrame(r, std::move(here));
    }
    DrawRowAs(r, row, &image.cells[Index(r, row, 0)], cols, next[static_cast<size_t>(row)]);
    if (r.out.size() > limit) {
      if (have_erased) BackToFrame(r, std::move(erased));
      return have_erased;
    }
  }
  return true;
}

}  // namespace platform
