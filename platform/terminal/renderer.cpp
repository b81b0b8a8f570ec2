// renderer.cpp: the shadow diff drawn at the fewest bytes: cursor moves by cost, runs of one
// glyph by the terminal's repeat, the cheaper of attribute changes and a reset, and for
// scrolled rows the cheapest of redrawing, scrolling first and scrolling as the text flows;
// colours and cursor shapes from precomputed strings; the part of the screen that a smaller
// terminal shows.
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/cp437.h"

namespace platform {
namespace {

// Rendered attributes: what the terminal is asked to show, packed in 16 bits.
constexpr int kFgMask = 31;         // 0..15 a colour index, 16 the terminal's own foreground
constexpr int kFgDefault = 16;
constexpr int kBgShift = 5;         // 0..7 a colour index, 8 the terminal's own background
constexpr int kBgDefault = 8;
constexpr int kBold = 1 << 9;
constexpr int kBlink = 1 << 10;
constexpr int kReverse = 1 << 11;  // only for the insert cursor where no cursor shape exists
constexpr int kDefaultPen = kFgDefault | (kBgDefault << kBgShift);

// PC colour order to ANSI colour order.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Fg(int pen) { return pen & kFgMask; }
int Bg(int pen) { return (pen >> kBgShift) & 15; }

// How one PC attribute is shown: light grey on black is the terminal's own colours (on
// the black screen, colours like the others), other colours by index in PC order, bright
// foregrounds as bold where only 8 colours or none exist (as a monochrome PC display shows
// them brighter).
uint16_t RenderedOf(const TerminalCaps& caps, uint8_t attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  const bool own = !caps.black_screen;  // light grey and black are the terminal's own
  int pen = 0;
  if (caps.colors >= 16) {
    pen |= (fg == 7 && own) ? kFgDefault : kAnsiOfPc[fg & 7] + (fg & 8);
  } else if (caps.colors >= 8) {
    pen |= ((fg & 7) == 7 && own) ? kFgDefault : kAnsiOfPc[fg & 7];
    if ((fg & 8) && !caps.bold.empty()) pen |= kBold;
  } else {
    pen |= kFgDefault;
    if ((fg & 8) && !caps.bold.empty()) pen |= kBold;
  }
  pen |= (caps.colors >= 8 && (bg != 0 || !own) ? kAnsiOfPc[bg] : kBgDefault) << kBgShift;
  if ((attr & 0x80) && !caps.blink.empty()) pen |= kBlink;
  return static_cast<uint16_t>(pen);
}

// The position of (row, col) in the image's and the shadow's cells.
size_t Index(const Renderer& r, int row, int col) { return static_cast<size_t>(row * r.width + col); }

// Whether two cells look the same: blanks show only their background.
bool Same(const Renderer& r, Cell a, Cell b) {
  if (a == b) return true;
  bool blank_a = IsBlankGlyph(a.ch);
  if (blank_a != IsBlankGlyph(b.ch)) return false;
  if (blank_a) return Bg(r.rendered[a.attr]) == Bg(r.rendered[b.attr]);
  return a.ch == b.ch && r.rendered[a.attr] == r.rendered[b.attr];
}

// Whether `c` is a blank in the background an erase leaves.
bool IsDefaultBlank(const Renderer& r, Cell c) {
  return IsBlankGlyph(c.ch) && Bg(r.rendered[c.attr]) == Bg(r.erase_pen);
}

// Whether the pen can draw `c` as it should look.
bool PenFits(const Renderer& r, Cell c) {
  if (r.pen < 0 || (r.pen & kReverse)) return false;
  int want = r.rendered[c.attr];
  if (IsBlankGlyph(c.ch)) return Bg(r.pen) == Bg(want);
  return r.pen == want;
}

// --- attributes ----------------------------------------------------------------------------

std::string PenFromDefault(const Renderer& r, int pen);

// The attribute strings that turn pen `p` into `target` without a full reset; false when
// an attribute must go off that only a reset turns off.
bool PenSteps(const Renderer& r, int p, int target, std::string& out) {
  const TerminalCaps& c = r.caps;
  out.clear();
  if (((p & kBold) && !(target & kBold)) || ((p & kBlink) && !(target & kBlink)) ||
      ((p & kReverse) && !(target & kReverse)))
    return false;
  if ((Fg(p) != kFgDefault && Fg(target) == kFgDefault) || (Bg(p) != kBgDefault && Bg(target) == kBgDefault)) {
    if (c.op.empty()) return false;
    out += c.op;
    p = (p & (kBold | kBlink | kReverse)) | kDefaultPen;
  }
  if (Fg(target) != Fg(p)) out += r.fg_seq[Fg(target)];
  if (Bg(target) != Bg(p)) out += r.bg_seq[Bg(target)];
  if ((target & kBold) && !(p & kBold)) out += c.bold;
  if ((target & kBlink) && !(p & kBlink)) out += c.blink;
  if ((target & kReverse) && !(p & kReverse)) out += c.rev;
  return true;
}

// Switches the terminal to `target` by the shorter of changing the attributes that differ
// and a reset followed by the attributes wanted.
void SetPen(Renderer& r, int target) {
  if (r.pen == target) return;
  // The first reset is the full one: it also undoes a character set someone else chose.
  std::string best = (r.reset_sent ? r.short_sgr0 : r.caps.sgr0) + PenFromDefault(r, target);
  bool resets = true;
  std::string steps;
  if (r.pen >= 0 && PenSteps(r, r.pen, target, steps) && steps.size() < best.size()) {
    best = std::move(steps);
    resets = false;
  }
  r.out += best;
  r.reset_sent = r.reset_sent || resets;
  r.pen = target;
}

// A pen that draws `c`, keeping the current one where it already fits.
void SetPenFor(Renderer& r, Cell c) {
  if (!PenFits(r, c)) SetPen(r, r.rendered[c.attr]);
}

// A pen whose background is the one erases leave.
void SetErasePen(Renderer& r) {
  if (r.pen < 0 || Bg(r.pen) != Bg(r.erase_pen) || (r.pen & kReverse)) SetPen(r, r.erase_pen);
}

// The pen a scroll is sent with: the erase pen, where the rows it brings in are taken for
// blanks; any, where they are written again anyway.
void SetScrollPen(Renderer& r) {
  if (!r.fill_unknown) SetErasePen(r);
}

// --- cursor motion -------------------------------------------------------------------------

// The last row the terminal scrolls when a line feed reaches it.
int ScrollBottom(const Renderer& r) { return r.region_bottom >= 0 ? r.region_bottom : r.term_height - 1; }

// Whether (row, col) is the cell now shown in reverse video as the insert cursor.
bool IsReversedCell(const Renderer& r, int row, int col) { return row == r.reversed_row && col == r.reversed_col; }

// The cheapest string from the terminal's cursor to (row, col); writing cells again that
// already show what they hold is one of the ways.
std::string MoveString(Renderer& r, int row, int col) {
  auto rewrite = [&r](int on, int from, int to, std::string& glyphs) {
    if (on >= r.height || to > r.width || !r.row_known[static_cast<size_t>(on)]) return false;
    glyphs.clear();
    for (int k = from; k < to; ++k) {
      Cell cell = r.shown[Index(r, on, k)];
      if (!PenFits(r, cell) || IsReversedCell(r, on, k)) return false;
      const Utf8Glyph& g = Cp437Glyph(cell.ch);
      glyphs.append(g.bytes, g.size);
    }
    return true;
  };
  CursorState at{r.cur_row, r.cur_col, r.wrap_pending};
  return ShortestMove(r.moves, at, row, col, ScrollBottom(r), rewrite);
}

// Moves the terminal's cursor to (row, col) by the cheapest way.
void MoveTo(Renderer& r, int row, int col) {
  if (r.cur_row == row && r.cur_col == col && !r.wrap_pending) return;
  r.out += MoveString(r, row, col);
  r.cur_row = row;
  r.cur_col = col;
  r.wrap_pending = false;
}

// Moves the cursor onto row `row`, to whichever column is cheapest to reach (a line feed
// there keeps the column).
void MoveToRow(Renderer& r, int row) {
  if (r.cur_row == row && !r.wrap_pending) return;
  if (r.cur_row >= 0 && !r.wrap_pending && MoveString(r, row, r.cur_col).size() <= MoveString(r, row, 0).size()) {
    MoveTo(r, row, r.cur_col);
  } else {
    MoveTo(r, row, 0);
  }
}

// --- cells ---------------------------------------------------------------------------------

// Notes where the cursor is after a glyph went into the last column.
void AfterLastColumn(Renderer& r, int row, int col) {
  const TerminalCaps& c = r.caps;
  if (c.wraps_at_margin && c.wrap_deferred) {
    r.cur_row = row;
    r.cur_col = col;
    r.wrap_pending = true;
  } else if (c.wraps_at_margin) {
    r.cur_row = r.cur_col = -1;  // wrapped, or scrolled: place anew
  } else {
    r.cur_col = col;  // the cursor stays at the margin
  }
}

// Writes one cell at (row, col) and notes it as shown; `pen` (when not -1) instead of the
// cell's own attributes.
void PutCell(Renderer& r, int row, int col, Cell cell, int pen = -1) {
  const TerminalCaps& c = r.caps;
  bool last_column = col == r.term_width - 1;
  bool scrolls = last_column && c.wraps_at_margin && !c.wrap_deferred &&
                 (row == r.term_height - 1 || row == r.region_bottom);
  if (scrolls && (c.rmam.empty() || c.smam.empty())) {
    // No way to stop the wrap: draw the cell one to the left and push it right by
    // inserting a character, then draw the left neighbour again.
    if (c.ich1.empty() || col == 0) return;
    r.shown[Index(r, row, col)] = cell;
    Cell left = r.shown[Index(r, row, col - 1)];
    MoveTo(r, row, col - 1);
    if (pen >= 0) SetPen(r, pen);
    else SetPenFor(r, cell);
    const Utf8Glyph& g = Cp437Glyph(cell.ch);
    r.out.append(g.bytes, g.size);
    r.cur_col = col;
    MoveTo(r, row, col - 1);
    r.out += c.ich1;
    SetPenFor(r, left);
    const Utf8Glyph& lg = Cp437Glyph(left.ch);
    r.out.append(lg.bytes, lg.size);
    r.cur_col = col;
    return;
  }
  r.shown[Index(r, row, col)] = cell;
  MoveTo(r, row, col);
  if (pen >= 0) SetPen(r, pen);
  else SetPenFor(r, cell);
  if (scrolls) r.out += c.rmam;
  const Utf8Glyph& g = Cp437Glyph(cell.ch);
  r.out.append(g.bytes, g.size);
  if (scrolls) {
    r.out += c.smam;
    r.cur_row = r.cur_col = -1;  // where a margin write leaves the cursor differs by terminal
  } else if (last_column) {
    AfterLastColumn(r, row, col);
  } else {
    r.cur_col = col + 1;
  }
}

// Writes `count` cells of one look from (row, col) as the glyph and the terminal's repeat of
// it, right after each other so that nothing comes between the glyph and its repeat.
void PutRun(Renderer& r, int row, int col, int count, const Cell* want) {
  MoveTo(r, row, col);
  SetPenFor(r, want[0]);
  const Utf8Glyph& g = Cp437Glyph(want[0].ch);
  r.out.append(g.bytes, g.size);
  r.out += r.rep_tail.Get(count);
  std::copy(want, want + count, &r.shown[Index(r, row, col)]);
  r.cur_col = col + count;
}

// Whether `count` cells of `cell`'s look cost fewer bytes as a glyph and its repeat.
bool RepeatPays(Renderer& r, Cell cell, int count) {
  if (count < 2 || r.rep_tail.cap.empty()) return false;
  size_t glyph = Cp437Glyph(cell.ch).size;
  const std::string& tail = r.rep_tail.Get(count);
  return !tail.empty() && glyph + tail.size() < glyph * static_cast<size_t>(count);
}

// Erases from (row, col) to the end of the terminal's row, as blanks in the erase pen's
// background.
void EraseToEnd(Renderer& r, int row, int col, int width) {
  MoveTo(r, row, col);
  SetErasePen(r);
  r.out += r.caps.el;
  for (int k = col; k < width; ++k) r.shown[Index(r, row, k)] = Cell{' ', 7};
}

// --- rows ----------------------------------------------------------------------------------

// What drawing one row may change, kept to try another way of drawing it.
struct RowMark {
  size_t out_size;
  std::string out_tail;  // what the way drawn since the mark sent
  std::vector<Cell> cells;
  uint8_t known;
  int cur_row, cur_col;
  bool wrap_pending;
  int pen;
  bool reset_sent;
};

// The state of row `row` now, with what was sent since `from`.
RowMark MarkRow(const Renderer& r, int row, size_t from) {
  auto first = r.shown.begin() + static_cast<std::ptrdiff_t>(Index(r, row, 0));
  return RowMark{from, r.out.substr(from), std::vector<Cell>(first, first + r.width),
                 r.row_known[static_cast<size_t>(row)], r.cur_row, r.cur_col, r.wrap_pending, r.pen, r.reset_sent};
}

// Puts row `row` and what was sent back to `mark`.
void BackToRow(Renderer& r, int row, const RowMark& mark) {
  r.out.resize(mark.out_size);
  r.out += mark.out_tail;
  std::copy(mark.cells.begin(), mark.cells.end(), r.shown.begin() + static_cast<std::ptrdiff_t>(Index(r, row, 0)));
  r.row_known[static_cast<size_t>(row)] = mark.known;
  r.cur_row = mark.cur_row;
  r.cur_col = mark.cur_col;
  r.wrap_pending = mark.wrap_pending;
  r.pen = mark.pen;
  r.reset_sent = mark.reset_sent;
}

// Brings row `row` of the terminal to `want`: changed cells only, runs of one look by the
// repeat, the rest of the row by an erase where only default blanks follow; with
// `erase_first`, the row is erased from its first change before anything is drawn.
void DrawRowCells(Renderer& r, int row, const Cell* want, int width, bool erase_first) {
  Cell* have = &r.shown[Index(r, row, 0)];
  bool known = r.row_known[static_cast<size_t>(row)] != 0;
  auto differs = [&](int k) { return !known || !Same(r, want[k], have[k]); };
  int first = 0;
  while (first < width && !differs(first)) ++first;
  bool can_erase = !r.caps.el.empty();
  if (first < width && erase_first && can_erase) {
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
    if (k >= tail && can_erase && last - k + 1 > static_cast<int>(r.caps.el.size())) {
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

// Brings terminal row `row` to `want` by the cheaper of drawing the changes and erasing
// the row from its first change first.
void DrawRowAs(Renderer& r, int row, const Cell* want, int width) {
  bool known = r.row_known[static_cast<size_t>(row)] != 0;
  const Cell* have = &r.shown[Index(r, row, 0)];
  if (known && std::equal(want, want + width, have)) return;
  if (!known || r.caps.el.empty()) return DrawRowCells(r, row, want, width, true);
  // Erasing first can only pay where more cells must become blank than the erase costs.
  int blanks = 0;
  for (int k = 0; k < width; ++k) blanks += IsDefaultBlank(r, want[k]) && !Same(r, want[k], have[k]);
  if (blanks <= static_cast<int>(r.caps.el.size())) return DrawRowCells(r, row, want, width, false);
  size_t start = r.out.size();
  RowMark before = MarkRow(r, row, start);
  DrawRowCells(r, row, want, width, false);
  RowMark plain = MarkRow(r, row, start);
  BackToRow(r, row, before);
  DrawRowCells(r, row, want, width, true);
  if (r.out.size() - start >= plain.out_tail.size()) BackToRow(r, row, plain);
}

// No limit on what a way of drawing may send.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// Draws every row the terminal shows of `image`; false (and given up) as soon as more than
// `limit` bytes are built, when a cheaper way is already known.
bool DrawRows(Renderer& r, const ScreenImage& image, size_t limit = kNoLimit) {
  int rows = std::min(r.height, r.term_height);
  int cols = std::min(r.width, r.term_width);
  for (int row = 0; row < rows; ++row) {
    DrawRowAs(r, row, &image.cells[Index(r, row, 0)], cols);
    if (r.out.size() > limit) return false;
  }
  return true;
}

// --- scrolling -----------------------------------------------------------------------------

// Moves what the shadow holds of rows `n`..`bottom` up to 0..bottom-n; the rows that come
// in at the bottom are blank, as a scroll leaves them with the erase pen, or unknown where
// they come in the terminal's own background, so that they are drawn in full.
void ShiftShadow(Renderer& r, int n, int bottom) {
  auto w = static_cast<std::ptrdiff_t>(r.width);
  auto rows = static_cast<std::ptrdiff_t>(bottom + 1);
  n = std::min(n, bottom + 1);
  std::copy(r.shown.begin() + n * w, r.shown.begin() + rows * w, r.shown.begin());
  std::fill(r.shown.begin() + (rows - n) * w, r.shown.begin() + rows * w, Cell{' ', 7});
  std::copy(r.row_known.begin() + n, r.row_known.begin() + rows, r.row_known.begin());
  uint8_t known = r.fill_unknown ? 0 : 1;
  std::fill(r.row_known.begin() + (rows - n), r.row_known.begin() + rows, known);
}

// One way of drawing a frame whose rows 1..height-1 scrolled.
enum class Scroll {
  kNone,          // no scroll: the changed cells are drawn where they are
  kFirst,         // scroll first (by the terminal's count form where it has one), then draw
  kAsItFlows,     // draw the rows that stay where they were, then scroll a row at a time with a
                  //   line feed on the last row, drawing each new row there as it comes in
  kInsertDelete,  // without a scroll region: delete lines at the top, insert above the bottom row
};

// One way to try: how, and the last row of what scrolls (the region's, or the screen's
// where the bottom row is blank before and after and so may scroll with it).
struct Way {
  Scroll scroll;
  int bottom;
};

// Whether the whole screen may scroll in place of the region: the terminal is the image's
// height, no region is set, and the bottom row is blank as an erase leaves it before and
// after the frame.
bool ScreenMayScroll(const Renderer& r, const ScreenImage& image) {
  int last = r.height - 1;
  if (r.region_bottom >= 0 || r.term_height != r.height || !r.row_known[static_cast<size_t>(last)]) return false;
  for (int col = 0; col < r.width; ++col) {
    if (!IsDefaultBlank(r, r.shown[Index(r, last, col)]) || !IsDefaultBlank(r, image.cells[Index(r, last, col)]))
      return false;
  }
  return true;
}

// Whether terminal row `row` is known to show blanks of `look`'s background only.
bool ShowsBlankRow(const Renderer& r, int row, Cell look) {
  if (!r.row_known[static_cast<size_t>(row)]) return false;
  const Cell* have = &r.shown[Index(r, row, 0)];
  return std::all_of(have, have + r.width, [&](Cell c) { return IsBlankGlyph(c.ch) && Same(r, c, look); });
}

// Where the rows a scroll brings in must be written in full: the last row of a top part of
// the region that scrolls by `n` in place of all of it, where one costs less; -1 where none
// does. The rows below the part show blanks of one look before the frame, so they need not
// move; the part is the one whose rows brought in hold the fewest of the image's blanks,
// which cost a byte each written in full but nothing on a row known to be blank.
int ScrollPart(const Renderer& r, const ScreenImage& image, int n) {
  int bottom = r.height - 2;
  if (!r.fill_unknown || !r.row_known[static_cast<size_t>(bottom)]) return -1;
  int cols = std::min(r.width, r.term_width);
  auto blanks_brought_in = [&](int last) {
    int blanks = 0;
    for (int row = last - n + 1; row <= last; ++row) {
      for (int col = 0; col < cols; ++col) blanks += IsBlankGlyph(image.cells[Index(r, row, col)].ch);
    }
    return blanks;
  };
  const Cell look = r.shown[Index(r, bottom, 0)];
  int best = -1, fewest = blanks_brought_in(bottom);
  for (int last = bottom - 1; last >= n - 1 && ShowsBlankRow(r, last + 1, look); --last) {
    int blanks = blanks_brought_in(last);
    if (blanks < fewest) {
      fewest = blanks;
      best = last;
    }
  }
  return best;
}

// The ways a frame scrolled by `image.scrolled` may be drawn on this terminal. On the black
// screen, where a scroll brings in rows of the terminal's own background, the rows come in
// unknown and each way pays for writing them in full (a top part of the region may scroll
// instead, so that fuller rows come in); the whole screen never scrolls there (its bottom
// row is never a blank an erase leaves).
std::vector<Way> WaysFor(const Renderer& r, const ScreenImage& image) {
  std::vector<Way> ways = {{Scroll::kNone, 0}};
  const TerminalCaps& c = r.caps;
  int h = r.height;
  if (image.scrolled <= 0 || h < 3 || r.term_height < h || r.term_width < r.width) return ways;
  int part = ScrollPart(r, image, std::min(image.scrolled, h - 1));
  if (!c.csr.empty() && !c.ind.empty()) {
    ways.push_back({Scroll::kFirst, h - 2});
    ways.push_back({Scroll::kAsItFlows, h - 2});
    if (part >= 0) {
      ways.push_back({Scroll::kFirst, part});
      ways.push_back({Scroll::kAsItFlows, part});
    }
  } else if (!c.il1.empty() && !c.dl1.empty() && r.region_bottom < 0) {
    ways.push_back({Scroll::kInsertDelete, h - 2});
    if (part >= 0) ways.push_back({Scroll::kInsertDelete, part});
  }
  // A region, once set, serves every later scroll at no cost, where scrolling the whole
  // screen would cost a move to the bottom row and back each time: the whole screen only
  // where there is no region.
  if (c.csr.empty() && !c.ind.empty() && ScreenMayScroll(r, image)) {
    ways.push_back({Scroll::kFirst, h - 1});
    ways.push_back({Scroll::kAsItFlows, h - 1});
  }
  return ways;
}

// Makes rows 0..bottom the part that a line feed on `bottom` scrolls: the scroll region,
// unless it is that already or the whole screen scrolls (offered only where none is set).
void SetScrollPart(Renderer& r, int bottom) {
  if (bottom == r.region_bottom || bottom == r.height - 1) return;
  r.out += Expand(r.caps.csr, 0, bottom);
  r.region_bottom = bottom;
  r.cur_row = r.cur_col = -1;  // setting the region homes the cursor on most terminals
  r.wrap_pending = false;
}

// Scrolls rows 0..bottom up by `n` with one line feed each on the last of them.
void LineFeedsOnBottom(Renderer& r, int n, int bottom) {
  MoveToRow(r, bottom);
  SetScrollPen(r);
  for (int k = 0; k < n; ++k) r.out += r.caps.ind;
  ShiftShadow(r, n, bottom);
}

// Scrolls rows 0..bottom up by `n` before anything is drawn: by the count form (which
// leaves the cursor where it is) where it is shorter, else by line feeds.
void ScrollFirst(Renderer& r, int n, int bottom) {
  SetScrollPart(r, bottom);
  SetScrollPen(r);
  const std::string& count_form = r.indn.Get(n);
  std::string feeds = MoveString(r, bottom, r.cur_row >= 0 && !r.wrap_pending ? r.cur_col : 0);
  for (int k = 0; k < n; ++k) feeds += r.caps.ind;
  if (!count_form.empty() && count_form.size() < feeds.size()) {
    r.out += count_form;
    ShiftShadow(r, n, bottom);
  } else {
    LineFeedsOnBottom(r, n, bottom);
  }
}

// Scrolls as the text flows: the rows that stay are drawn where they still are, then each
// line feed on the last row brings in the row that follows, drawn there before the next.
void ScrollAsItFlows(Renderer& r, const ScreenImage& image, int n, int bottom) {
  SetScrollPart(r, bottom);
  int cols = std::min(r.width, r.term_width);
  for (int row = 0; row + n <= bottom; ++row) DrawRowAs(r, row + n, &image.cells[Index(r, row, 0)], cols);
  for (int k = 1; k <= n; ++k) {
    LineFeedsOnBottom(r, 1, bottom);
    int from = bottom - n + k;  // the image row now coming in at the bottom
    if (from >= 0) DrawRowAs(r, bottom, &image.cells[Index(r, from, 0)], cols);
  }
}

// Without a scroll region: deletes `n` lines at the top and inserts as many below row
// `bottom`, so that the rows under it stay in place.
void InsertDelete(Renderer& r, int n, int bottom) {
  const TerminalCaps& c = r.caps;
  SetScrollPen(r);
  MoveTo(r, 0, 0);
  for (int k = 0; k < n; ++k) r.out += c.dl1;
  MoveTo(r, bottom + 1 - n, 0);
  for (int k = 0; k < n; ++k) r.out += c.il1;
  ShiftShadow(r, n, bottom);
}

// Where the cursor of `image` is drawn (0-based), within what the terminal shows.
void CursorCell(const Renderer& r, const ScreenImage& image, int& row, int& col) {
  row = std::clamp(image.cursor_row - 1, 0, std::min(r.height, r.term_height) - 1);
  col = std::clamp(image.cursor_column - 1, 0, std::min(r.width, r.term_width) - 1);
}

// Puts the terminal's cursor where the image shows it; a wrap pending in that very cell
// shows the same.
void PlaceCursor(Renderer& r, const ScreenImage& image) {
  int row, col;
  CursorCell(r, image, row, col);
  if (r.wrap_pending && r.cur_row == row && r.cur_col == col) return;
  MoveTo(r, row, col);
}

// Draws the frame one way: the scroll, the rows, and the cursor's place where it shows;
// false when it was given up past `limit` bytes.
bool DrawWay(Renderer& r, const ScreenImage& image, Way way, size_t limit = kNoLimit) {
  int n = std::min(image.scrolled, way.bottom + 1);
  switch (way.scroll) {
    case Scroll::kNone: break;
    case Scroll::kFirst: ScrollFirst(r, n, way.bottom); break;
    case Scroll::kAsItFlows: ScrollAsItFlows(r, image, n, way.bottom); break;
    case Scroll::kInsertDelete: InsertDelete(r, n, way.bottom); break;
  }
  if (!DrawRows(r, image, limit)) return false;
  if (image.cursor_visible) PlaceCursor(r, image);
  return r.out.size() <= limit;
}

// Everything a way of drawing may change, kept to try the next way from the same start.
struct FrameMark {
  std::string out;
  std::vector<Cell> shown;
  std::vector<uint8_t> row_known;
  int region_bottom;
  int cur_row, cur_col;
  bool wrap_pending;
  int pen;
  bool reset_sent;
};

FrameMark MarkFrame(const Renderer& r) {
  return FrameMark{r.out, r.shown, r.row_known, r.region_bottom, r.cur_row, r.cur_col, r.wrap_pending, r.pen,
                   r.reset_sent};
}

void BackToFrame(Renderer& r, FrameMark&& m) {
  r.out = std::move(m.out);
  r.shown = std::move(m.shown);
  r.row_known = std::move(m.row_known);
  r.region_bottom = m.region_bottom;
  r.cur_row = m.cur_row;
  r.cur_col = m.cur_col;
  r.wrap_pending = m.wrap_pending;
  r.pen = m.pen;
  r.reset_sent = m.reset_sent;
}

// How many cells the terminal shows differently from `image` (each costs a byte at least to
// draw where it is), counted up to `enough`.
size_t ChangedCells(const Renderer& r, const ScreenImage& image, size_t enough) {
  int rows = std::min(r.height, r.term_height);
  int cols = std::min(r.width, r.term_width);
  size_t changed = 0;
  for (int row = 0; row < rows && changed <= enough; ++row) {
    bool known = r.row_known[static_cast<size_t>(row)] != 0;
    for (int col = 0; col < cols; ++col) {
      size_t i = Index(r, row, col);
      changed += !known || !Same(r, image.cells[i], r.shown[i]);
    }
  }
  return changed;
}

// Draws the frame by the way that costs the fewest bytes.
void DrawCheapestWay(Renderer& r, const ScreenImage& image) {
  std::vector<Way> ways = WaysFor(r, image);
  if (ways.size() == 1) {
    DrawWay(r, image, ways[0]);
    return;
  }
  FrameMark start = MarkFrame(r);
  FrameMark best;
  size_t limit = kNoLimit;
  // The scrolling ways first: where the rows really moved, they are far cheaper, and the
  // others are given up as soon as they cost more.
  for (auto way = ways.rbegin(); way != ways.rend(); ++way) {
    if (way->scroll == Scroll::kNone && limit != kNoLimit && ChangedCells(r, image, limit) > limit) continue;
    FrameMark again = start;
    BackToFrame(r, std::move(again));
    if (DrawWay(r, image, *way, limit) && r.out.size() < limit) {
      best = MarkFrame(r);
      limit = r.out.size();
    }
  }
  BackToFrame(r, std::move(best));
}

// --- the frame -----------------------------------------------------------------------------

// Clears the terminal (and puts its scroll region back if a size change asked for it).
void StartRepaint(Renderer& r) {
  const TerminalCaps& c = r.caps;
  if (r.reset_region || r.region_bottom >= 0) {
    if (!c.csr.empty()) r.out += Expand(c.csr, 0, r.term_height - 1);
    r.reset_region = false;
    r.region_bottom = -1;
    r.cur_row = r.cur_col = -1;
    r.wrap_pending = false;
  }
  std::fill(r.row_known.begin(), r.row_known.end(), uint8_t{0});
  r.reversed_row = r.reversed_col = -1;
  if (!c.clear.empty()) {
    SetErasePen(r);
    r.out += c.clear;
    std::fill(r.shown.begin(), r.shown.end(), Cell{' ', 7});
    std::fill(r.row_known.begin(), r.row_known.end(), uint8_t{1});
    r.cur_row = r.cur_col = 0;
    r.wrap_pending = false;
  }
  r.repaint_all = false;
}

// Sizes the move caches for the terminal's size.
void SizeCaches(Renderer& r) {
  InitCursorMoves(r.moves, r.caps, r.term_width, r.term_height);
  r.rep_tail.values.assign(static_cast<size_t>(r.term_width + 1), std::string());
  r.indn.values.assign(static_cast<size_t>(r.term_height + 1), std::string());
}

// Puts the cursor where the image has it, shown or hidden, in its shape.
void DrawCursor(Renderer& r, const ScreenImage& image) {
  const TerminalCaps& c = r.caps;
  int row, col;
  CursorCell(r, image, row, col);
  r.end_row = row;
  r.end_col = col;
  if (!image.cursor_visible) {
    if (r.cursor_visible != 0 && !c.civis.empty()) {
      r.out += c.civis;
      r.cursor_visible = 0;
      if (c.linux_cursor) r.cursor_shape = -1;  // its civis sets a shape of its own
    }
    return;
  }
  PlaceCursor(r, image);
  int shape = image.cursor_half_block ? 1 : 0;
  if (r.cursor_visible != 1) {
    r.out += c.cnorm;
    r.cursor_visible = 1;
    // Where cnorm carries a shape of its own, the shape must be sent again.
    if (c.ss.empty()) r.cursor_shape = c.linux_cursor ? -1 : 0;
  }
  if (r.cursor_shape != shape && !r.shape_seq[shape].empty()) {
    r.out += r.shape_seq[shape];
    r.shape_sent = true;
  }
  r.cursor_shape = shape;
}

// Whether row `row` of the terminal already shows the image's row exactly.
bool RowUnchanged(const Renderer& r, const ScreenImage& image, int row) {
  if (!r.row_known[static_cast<size_t>(row)]) return false;
  const Cell* want = &image.cells[Index(r, row, 0)];
  return std::equal(want, want + std::min(r.width, r.term_width), &r.shown[Index(r, row, 0)]);
}

// The insert cursor on a terminal with one cursor shape is the cell under it in reverse
// video: before anything else is drawn, that cell goes back to its own look (unless it
// stays as it is), and it is reversed again at the cursor's new place after.
void UnreverseCell(Renderer& r, const ScreenImage& image) {
  if (r.reversed_row < 0) return;
  int row, col;
  CursorCell(r, image, row, col);
  bool wanted = image.cursor_visible && image.cursor_half_block;
  if (wanted && row == r.reversed_row && col == r.reversed_col && image.scrolled == 0 &&
      RowUnchanged(r, image, row))
    return;
  int at_row = r.reversed_row, at_col = r.reversed_col;
  r.reversed_row = r.reversed_col = -1;
  PutCell(r, at_row, at_col, r.shown[Index(r, at_row, at_col)]);
}
// Shows the insert cursor as the cell under it in reverse video, where that is its look.
void ReverseCell(Renderer& r, const ScreenImage& image) {
  if (!r.reverse_cursor || !image.cursor_visible || !image.cursor_half_block || r.reversed_row >= 0) return;
  int row, col;
  CursorCell(r, image, row, col);
  Cell cell = r.shown[Index(r, row, col)];
  PutCell(r, row, col, cell, r.rendered[cell.attr] | kReverse);
  r.reversed_row = row;
  r.reversed_col = col;
}

// Brings the terminal from its shown state to `image`, which fits it.
void DrawImage(Renderer& r, ScreenImage& image) {
  if (image.width != r.width || image.height != r.height) {
    r.width = image.width;
    r.height = image.height;
    r.shown.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), Cell{});
    r.row_known.assign(static_cast<size_t>(r.height), uint8_t{0});
    r.repaint_all = true;
  }
  if (r.repaint_all) {
    StartRepaint(r);
    image.scrolled = 0;
  } else {
    UnreverseCell(r, image);
  }
  DrawCheapestWay(r, image);
  image.scrolled = 0;
  ReverseCell(r, image);
  DrawCursor(r, image);
}

// The first row (or column) of a view of `size` that shows `at`, moved as little as
// possible from `first`.
int Follow(int first, int at, int size, int total) {
  if (at < first) first = at;
  if (at >= first + size) first = at - size + 1;
  return std::clamp(first, 0, total - size);
}

// The part of `image` that a smaller terminal shows: as much as fits, around the cursor.
ScreenImage ViewAroundCursor(Renderer& r, const ScreenImage& image) {
  ScreenImage view;
  view.width = std::min(image.width, r.term_width);
  view.height = std::min(image.height, r.term_height);
  int row = std::clamp(image.cursor_row - 1, 0, image.height - 1);
  int col = std::clamp(image.cursor_column - 1, 0, image.width - 1);
  r.view_row = Follow(r.view_row, row, view.height, image.height);
  r.view_column = Follow(r.view_column, col, view.width, image.width);
  view.cells.resize(static_cast<size_t>(view.width) * static_cast<size_t>(view.height));
  for (int y = 0; y < view.height; ++y) {
    auto from = image.cells.begin() + (y + r.view_row) * image.width + r.view_column;
    std::copy(from, from + view.width, view.cells.begin() + y * view.width);
  }
  view.cursor_row = row - r.view_row + 1;
  view.cursor_column = col - r.view_column + 1;
  view.cursor_visible = image.cursor_visible;
  view.cursor_half_block = image.cursor_half_block;
  // Scrolled rows map onto the terminal's own only while every row is shown.
  view.scrolled = view.height == image.height ? image.scrolled : 0;
  return view;
}

// The rendered attributes of every PC attribute, the colour strings and the erase pen, for
// the palette in r.caps.
void SetColours(Renderer& r) {
  const TerminalCaps& c = r.caps;
  for (int a = 0; a < 256; ++a) r.rendered[a] = RenderedOf(c, static_cast<uint8_t>(a));
  for (int i = 0; i < 16; ++i) r.fg_seq[i] = i < c.colors ? Expand(c.setaf, i) : std::string();
  for (int i = 0; i < 8; ++i) r.bg_seq[i] = i < c.colors ? Expand(c.setab, i) : std::string();
  // On the black screen an erase fills with black only where the terminal erases with the
  // current background; elsewhere FitBlackScreen leaves erasing out, and what a scroll
  // brings in is unknown.
  r.erase_pen = c.black_screen && c.erases_with_background ? r.rendered[7] : kDefaultPen;
  r.fill_unknown = c.black_screen && !c.erases_with_background;
}

// Makes `c` fit for the black screen it asks for: none without 8 colours; and where
// clearing and erasing leave the terminal's own background, which no cell of the screen
// has, they are left out: whatever they leave would have to be written again, which costs
// more than writing it at once (the terminal's repeat of a blank, which writes characters,
// still fills with black). Scrolls stay: the rows they bring in are written in full.
void FitBlackScreen(TerminalCaps& c) {
  if (!c.black_screen) return;
  if (c.colors < 8) {
    c.black_screen = false;
  } else if (!c.erases_with_background) {
    for (std::string* cap : {&c.clear, &c.el}) cap->clear();
  }
}

// The count form of the scroll, where the terminal has the one that scrolls whatever the
// cursor's place (SU): only that one is sent without moving first.
void SetScrollCountForm(Renderer& r) {
  r.indn.cap = r.caps.indn == "\x1b[%p1%dS" ? r.caps.indn : std::string();
}

// The attribute strings that turn the terminal's own pen into `pen`.
std::string PenFromDefault(const Renderer& r, int pen) {
  std::string s;
  if (Fg(pen) != kFgDefault) s += r.fg_seq[Fg(pen)];
  if (Bg(pen) != kBgDefault) s += r.bg_seq[Bg(pen)];
  if (pen & kBold) s += r.caps.bold;
  if (pen & kBlink) s += r.caps.blink;
  if (pen & kReverse) s += r.caps.rev;
  return s;
}

// The reset without the parts that choose a character set (ESC ( B, SI): nothing here ever
// chooses another, so once the full reset has gone out they change nothing.
std::string ShortReset(const std::string& sgr0) {
  std::string s = sgr0;
  for (const std::string part : {"\x1b(B", "\x0f"}) {
    for (size_t at; (at = s.find(part)) != std::string::npos;) s.erase(at, part.size());
  }
  return s.empty() ? sgr0 : s;
}

// The repeat's tail: the terminal's `rep` without its first part, which writes the glyph
// as a single byte and so cannot carry a UTF-8 one; empty where `rep` has another form.
std::string RepeatTail(const std::string& rep) {
  const std::string glyph = "%p1%c";
  if (rep.compare(0, glyph.size(), glyph) != 0) return {};
  std::string tail = rep.substr(glyph.size());
  return tail.find("%p1") == std::string::npos ? tail : std::string();
}

}  // namespace

void InitRenderer(Renderer& r, TerminalCaps caps, int term_width, int term_height) {
  r = Renderer{};
  if (caps.sgr0.empty()) {
    caps.colors = 0;  // attributes that cannot be reset are not used
    caps.bold.clear();
    caps.blink.clear();
  }
  FitBlackScreen(caps);
  r.caps = std::move(caps);
  const TerminalCaps& c = r.caps;
  r.term_width = std::max(term_width, 1);
  r.term_height = std::max(term_height, 1);
  SetColours(r);
  if (!c.ss.empty()) {
    r.shape_seq[0] = Expand(c.ss, 4);  // steady underline: overwrite
    r.shape_seq[1] = Expand(c.ss, 2);  // steady block: insert
  } else if (c.linux_cursor) {
    r.shape_seq[0] = "\x1b[?2c";  // underline
    r.shape_seq[1] = "\x1b[?4c";  // lower half
  } else if (!c.cvvis.empty() && c.cvvis != c.cnorm) {
    r.shape_seq[0] = c.cnorm;
    r.shape_seq[1] = c.cvvis;
  }
  // Without a second shape the insert cursor still looks different: the cell in reverse.
  r.reverse_cursor = r.shape_seq[1].empty() && !c.rev.empty();
  r.short_sgr0 = ShortReset(c.sgr0);
  r.rep_tail.cap = RepeatTail(c.rep);
  r.rep_tail.second = true;  // the count is the repeat's second parameter
  SetScrollCountForm(r);
  SizeCaches(r);
}

void UseBlackScreen(Renderer& r) {
  if (r.caps.colors < 8 || r.caps.black_screen) return;
  r.caps.black_screen = true;
  FitBlackScreen(r.caps);
  SetColours(r);
  r.repaint_all = true;
}

void ResizeRenderer(Renderer& r, int term_width, int term_height) {
  if (term_width <= 0 || term_height <= 0) return;
  r.term_width = term_width;
  r.term_height = term_height;
  SizeCaches(r);
  r.repaint_all = true;
  r.reset_region = true;
  r.cur_row = r.cur_col = -1;
  r.wrap_pending = false;
  r.reversed_row = r.reversed_col = -1;
}

void ForgetTerminalState(Renderer& r) {
  r.repaint_all = true;
  r.reset_region = true;
  r.cur_row = r.cur_col = -1;
  r.wrap_pending = false;
  r.reversed_row = r.reversed_col = -1;
  r.pen = -1;
  r.reset_sent = false;
  r.cursor_visible = -1;
  r.cursor_shape = -1;
}

void RenderFrame(Renderer& r, ScreenImage& image) {
  if (r.term_width < image.width || r.term_height < image.height) {
    ScreenImage view = ViewAroundCursor(r, image);
    DrawImage(r, view);
  } else {
    r.view_row = r.view_column = 0;
    DrawImage(r, image);
  }
  image.scrolled = 0;
  r.last.width = image.width;
  r.last.height = image.height;
  r.last.cells = image.cells;
  r.last.cursor_row = image.cursor_row;
  r.last.cursor_column = image.cursor_column;
  r.last.cursor_visible = image.cursor_visible;
  r.last.cursor_half_block = image.cursor_half_block;
}

void RenderRepaint(Renderer& r) {
  if (r.width == 0) return;
  ScreenImage again = r.last;
  r.repaint_all = true;
  RenderFrame(r, again);
}

void RenderBell(Renderer& r) { r.out += r.caps.bel.empty() ? std::string("\a") : r.caps.bel; }

std::string RenderGiveBack(const Renderer& r) {
  if (r.width == 0) return {};  // nothing was drawn: nothing to put back
  const TerminalCaps& c = r.caps;
  std::string s;
  if (r.reversed_row >= 0) {
    // The cell under the insert cursor as it is (unless writing it would scroll the screen).
    Cell cell = r.shown[Index(r, r.reversed_row, r.reversed_col)];
    bool last = r.reversed_col == r.term_width - 1 && c.wraps_at_margin && !c.wrap_deferred;
    if (!last || (!c.rmam.empty() && !c.smam.empty())) {
      const Utf8Glyph& g = Cp437Glyph(cell.ch);
      s += Expand(c.cup, r.reversed_row, r.reversed_col) + c.sgr0 + PenFromDefault(r, r.rendered[cell.attr]);
      if (last) s += c.rmam;
      s.append(g.bytes, g.size);
      if (last) s += c.smam;
    }
  }
  s += c.sgr0;
  if (!c.csr.empty()) s += Expand(c.csr, 0, r.term_height - 1);
  if (r.end_row >= 0) s += Expand(c.cup, r.end_row, r.end_col);
  s += c.cnorm;
  // The cursor's shape as the user had it, after cnorm, which may carry a blink setting of its
  // own: where the shapes went out as DECSCUSR, its 0, the terminal's own default (terminfo's
  // Se forces a steady block on xterm's descriptions); else Se, or the Linux console's own.
  if (r.shape_sent) {
    const std::string decscusr_default = Expand(c.ss, 0);
    if (decscusr_default == "\x1b[0 q") s += decscusr_default;
    else if (!c.se.empty()) s += c.se;
    else if (c.linux_cursor) s += "\x1b[?0c";
  }
  return s;
}

}  // namespace platform
