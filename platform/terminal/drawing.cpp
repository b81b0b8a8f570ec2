// drawing.cpp: the renderer's drawing primitives: rendered attributes and their looks, the
// cheaper of attribute changes and a reset, cursor moves by cost, cells and runs written
// (the last column's wrap seen to), rows erased, each noted in the shadow; and marks of the
// state to try another way of drawing from.
#include "platform/terminal/drawing.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/cp437.h"

namespace platform {
namespace {

// PC colour order to ANSI colour order.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Fg(int pen) { return pen & kFgMask; }
int Bg(int pen) { return (pen >> kBgShift) & 15; }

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
  if (Fg(target) != Fg(p)) out += r.fg_seq.Get(Fg(target));
  if (Bg(target) != Bg(p)) out += r.bg_seq.Get(Bg(target));
  if ((target & kBold) && !(p & kBold)) out += c.bold;
  if ((target & kBlink) && !(p & kBlink)) out += c.blink;
  if ((target & kReverse) && !(p & kReverse)) out += c.rev;
  return true;
}

// Whether (row, col) is the cell now shown in reverse video as the insert cursor.
bool IsReversedCell(const Renderer& r, int row, int col) { return row == r.reversed_row && col == r.reversed_col; }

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

}  // namespace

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

// The pen a scroll or a shift is sent with: the erase pen, where what it brings in is taken
// for its blanks; any, where that is written again anyway.
void SetScrollPen(Renderer& r) {
  if (!r.fill_unknown) SetErasePen(r);
}

// The attribute strings that turn the terminal's own pen into `pen`.
std::string PenFromDefault(const Renderer& r, int pen) {
  std::string s;
  if (Fg(pen) != kFgDefault) s += r.fg_seq.Get(Fg(pen));
  if (Bg(pen) != kBgDefault) s += r.bg_seq.Get(Bg(pen));
  if (pen & kBold) s += r.caps.bold;
  if (pen & kBlink) s += r.caps.blink;
  if (pen & kReverse) s += r.caps.rev;
  return s;
}

// --- cursor motion -------------------------------------------------------------------------

// The last row the terminal scrolls when a line feed reaches it.
int ScrollBottom(const Renderer& r) { return r.region_bottom >= 0 ? r.region_bottom : r.term_height - 1; }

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

// --- cells ---------------------------------------------------------------------------------

// Writes one cell at (row, col) and notes it as shown; `pen` (when not -1) instead of the
// cell's own attributes.
void PutCell(Renderer& r, int row, int col, Cell cell, int pen) {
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
  r.out += r.edits.rep_tail.Get(count);
  std::copy(want, want + count, &r.shown[Index(r, row, col)]);
  r.cur_col = col + count;
}

// Whether `count` cells of `cell`'s look cost fewer bytes as a glyph and its repeat.
bool RepeatPays(Renderer& r, Cell cell, int count) {
  if (count < 2 || r.edits.rep_tail.cap.empty()) return false;
  size_t glyph = Cp437Glyph(cell.ch).size;
  const std::string& tail = r.edits.rep_tail.Get(count);
  return !tail.empty() && glyph + tail.size() < glyph * static_cast<size_t>(count);
}

// Erases from (row, col) to the end of the terminal's row, as blanks in the erase pen's
// background.
void EraseToEnd(Renderer& r, int row, int col, int width) {
  MoveTo(r, row, col);
  SetErasePen(r);
  r.out += r.edits.el;
  for (int k = col; k < width; ++k) r.shown[Index(r, row, k)] = Cell{' ', 7};
}

// --- marks ---------------------------------------------------------------------------------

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

// The state of everything a way of drawing a frame may change, and what was sent.
FrameMark MarkFrame(const Renderer& r) {
  return FrameMark{r.out,        r.shown, r.row_known,  r.region_bottom, r.cur_row,     r.cur_col,
                   r.wrap_pending, r.pen,   r.reset_sent, r.reversed_row,  r.reversed_col};
}

// Puts everything back to `m`.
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
  r.reversed_row = m.reversed_row;
  r.reversed_col = m.reversed_col;
}

}  // namespace platform
