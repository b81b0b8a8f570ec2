// renderer.cpp: the shadow diff, cursor motion, scrolling by the terminal's scroll region,
// colours and cursor shapes, all from precomputed strings; the part of the screen that a
// smaller terminal shows.
#include "platform/renderer.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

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

// Switches the terminal to `target` by the fewest attribute strings (a reset only when
// an attribute must go off).
void SetPen(Renderer& r, int target) {
  int p = r.pen;
  if (p == target) return;
  const TerminalCaps& c = r.caps;
  if (p < 0 || ((p & kBold) && !(target & kBold)) || ((p & kBlink) && !(target & kBlink)) ||
      ((p & kReverse) && !(target & kReverse))) {
    r.out += c.sgr0;
    p = kDefaultPen;
  }
  if ((Fg(p) != kFgDefault && Fg(target) == kFgDefault) ||
      (Bg(p) != kBgDefault && Bg(target) == kBgDefault)) {
    if (!c.op.empty()) {
      r.out += c.op;
      p = (p & (kBold | kBlink)) | kDefaultPen;
    } else {
      r.out += c.sgr0;
      p = kDefaultPen;
    }
  }
  if (Fg(target) != Fg(p)) r.out += r.fg_seq[Fg(target)];
  if (Bg(target) != Bg(p)) r.out += r.bg_seq[Bg(target)];
  if ((target & kBold) && !(p & kBold)) r.out += c.bold;
  if ((target & kBlink) && !(p & kBlink)) r.out += c.blink;
  if ((target & kReverse) && !(p & kReverse)) r.out += c.rev;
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

// The expanded `cap` kept in `cache[index]`: tparm runs once per entry, not per frame.
const std::string& Cached(std::vector<std::string>& cache, size_t index, const std::string& cap,
                          int p1, int p2 = 0) {
  std::string& s = cache[index];
  if (s.empty()) s = Expand(cap, p1, p2);
  return s;
}

// The last row the terminal scrolls when a line feed reaches it.
int ScrollBottom(const Renderer& r) { return r.region_set ? r.height - 2 : r.term_height - 1; }

// Moves the terminal's cursor to (row, col) by the shortest of the moves the terminal has.
void MoveTo(Renderer& r, int row, int col) {
  if (r.cur_row == row && r.cur_col == col) return;
  const TerminalCaps& c = r.caps;
  const std::string& cup =
      Cached(r.cup_cache, static_cast<size_t>(row * r.term_width + col), c.cup, row, col);
  std::string best = cup;
  auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (r.cur_row == row && r.cur_col >= 0) {
    int d = col - r.cur_col;
    if (d > 0 && d <= 4 && row < r.height) {
      // Writing the cells again that are already right can be shorter than a move.
      std::string again;
      bool ok = r.row_known[static_cast<size_t>(row)] != 0;
      for (int k = r.cur_col; ok && k < col; ++k) {
        Cell cell = r.shown[Index(r, row, k)];
        if (!PenFits(r, cell)) ok = false;
        const Utf8Glyph& g = Cp437Glyph(cell.ch);
        again.append(g.bytes, g.size);
      }
      if (ok) consider(std::move(again));
      if (!c.cuf1.empty() && d <= 2) {
        std::string s;
        for (int k = 0; k < d; ++k) s += c.cuf1;
        consider(std::move(s));
      }
      if (!c.cuf.empty()) consider(Cached(r.cuf_cache, static_cast<size_t>(d), c.cuf, d));
    } else if (d < 0) {
      if (!c.cub1.empty() && -d <= 4) {
        std::string s;
        for (int k = 0; k < -d; ++k) s += c.cub1;
        consider(std::move(s));
      }
      if (!c.cub.empty()) consider(Cached(r.cub_cache, static_cast<size_t>(-d), c.cub, -d));
    }
    if (!c.hpa.empty()) consider(Cached(r.hpa_cache, static_cast<size_t>(col), c.hpa, col));
  }
  if (r.cur_row >= 0 && !c.cr.empty()) {
    // Carriage return, then down a line by line feed where that cannot scroll.
    std::string s = c.cr;
    bool ok = true;
    if (row == r.cur_row + 1) {
      ok = c.cud1 == "\n" && r.cur_row != ScrollBottom(r) && r.cur_row < r.term_height - 1;
      s += c.cud1;
    } else if (row != r.cur_row) {
      ok = false;
    }
    if (ok && col > 0) {
      if (c.cuf.empty()) ok = false;
      else s += Cached(r.cuf_cache, static_cast<size_t>(col), c.cuf, col);
    }
    if (ok) consider(std::move(s));
  }
  r.out += best;
  r.cur_row = row;
  r.cur_col = col;
}

// Writes one cell at (row, col) and notes it as shown; `pen` (when not -1) instead of the
// cell's own attributes.
void PutCell(Renderer& r, int row, int col, Cell cell, int pen = -1) {
  const TerminalCaps& c = r.caps;
  r.shown[Index(r, row, col)] = cell;
  bool last_column = col == r.term_width - 1;
  bool scrolls = last_column && c.wraps_at_margin && !c.wrap_deferred &&
                 (row == r.term_height - 1 || (r.region_set && row == r.height - 2));
  if (scrolls && (c.rmam.empty() || c.smam.empty())) {
    // No way to stop the wrap: draw the cell one to the left and push it right by
    // inserting a character, then draw the left neighbour again.
    if (c.ich1.empty() || col == 0) return;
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
  MoveTo(r, row, col);
  if (pen >= 0) SetPen(r, pen);
  else SetPenFor(r, cell);
  if (scrolls) r.out += c.rmam;
  const Utf8Glyph& g = Cp437Glyph(cell.ch);
  r.out.append(g.bytes, g.size);
  if (scrolls) r.out += c.smam;
  if (!last_column) {
    r.cur_col = col + 1;
  } else if (c.wraps_at_margin) {
    r.cur_row = r.cur_col = -1;  // wrap pending or wrapped: terminals differ, so place anew
  }
}

// Erases from (row, col) to the end of the terminal's row, as blanks in the default colours.
void EraseToEnd(Renderer& r, int row, int col, int width) {
  MoveTo(r, row, col);
  SetErasePen(r);
  r.out += r.caps.el;
  for (int k = col; k < width; ++k) r.shown[Index(r, row, k)] = Cell{' ', 7};
}

// Brings one row of the terminal to the image: changed cells only, with an erase where
// blanks make that shorter.
void DrawRow(Renderer& r, const ScreenImage& image, int row, int width) {
  const Cell* want = &image.cells[Index(r, row, 0)];
  Cell* have = &r.shown[Index(r, row, 0)];
  bool known = r.row_known[static_cast<size_t>(row)] != 0;
  if (known && std::equal(want, want + width, have)) return;
  auto differs = [&](int k) { return !known || !Same(r, want[k], have[k]); };
  int first = 0;
  while (first < width && !differs(first)) ++first;
  if (first == width) {
    std::copy(want, want + width, have);
    return;
  }
  int last = width - 1;
  while (!differs(last)) --last;
  // Default blanks from `tail` on: an erase to the end of the row draws them all.
  int tail = width;
  while (tail > 0 && IsDefaultBlank(r, want[tail - 1])) --tail;
  bool can_erase = !r.caps.el.empty();
  if (can_erase && known) {
    // Erasing first pays when many cells become blank; cells already right after the
    // erase point must then be drawn again.
    int gain = 0, loss = 0;
    for (int k = first; k < width; ++k) {
      bool blank = IsDefaultBlank(r, want[k]);
      if (blank && differs(k)) ++gain;
      if (!blank && !differs(k)) ++loss;
    }
    if (gain - loss > 8) {
      EraseToEnd(r, row, first, width);
      known = true;
    }
  } else if (can_erase && !known) {
    EraseToEnd(r, row, first, width);
    known = true;
  }
  r.row_known[static_cast<size_t>(row)] = 1;
  for (int k = first; k < width; ++k) {
    if (known && Same(r, want[k], have[k])) {
      have[k] = want[k];
      continue;
    }
    if (k >= tail && can_erase && last - k + 1 > static_cast<int>(r.caps.el.size())) {
      EraseToEnd(r, row, k, width);
      for (int j = k; j < width; ++j) have[j] = want[j];
      return;
    }
    PutCell(r, row, k, want[k]);
  }
}

// Scrolls rows 1..height-1 of the terminal up by `n` with its scroll region (or by deleting
// and inserting lines); false when the terminal can do neither.
bool ScrollRegionUp(Renderer& r, int n) {
  const TerminalCaps& c = r.caps;
  int h = r.height;
  if (n <= 0 || n >= h - 1 || r.term_height < h || r.term_width < r.width) return false;
  if (!c.csr.empty() && !c.ind.empty()) {
    if (!r.region_set) {
      r.out += Expand(c.csr, 0, h - 2);
      r.region_set = true;
      r.cur_row = r.cur_col = -1;  // setting the region homes the cursor on most terminals
    }
    MoveTo(r, h - 2, 0);
    SetErasePen(r);
    std::string many = n > 1 ? Expand(c.indn, n) : std::string();
    if (!many.empty() && many.size() < c.ind.size() * static_cast<size_t>(n)) {
      r.out += many;
    } else {
      for (int k = 0; k < n; ++k) r.out += c.ind;
    }
    r.cur_row = h - 2;  // a line feed at the region's bottom leaves the cursor in place
    r.cur_col = 0;
  } else if (!c.il1.empty() && !c.dl1.empty() && !r.region_set) {
    // Delete at the top, insert above the bottom row: the bottom row stays in place.
    SetErasePen(r);
    MoveTo(r, 0, 0);
    for (int k = 0; k < n; ++k) r.out += c.dl1;
    MoveTo(r, h - 1 - n, 0);
    for (int k = 0; k < n; ++k) r.out += c.il1;
  } else {
    return false;
  }
  auto w = static_cast<std::ptrdiff_t>(r.width);
  auto rows = static_cast<std::ptrdiff_t>(h - 1);
  std::copy(r.shown.begin() + n * w, r.shown.begin() + rows * w, r.shown.begin());
  std::fill(r.shown.begin() + (rows - n) * w, r.shown.begin() + rows * w, Cell{' ', 7});
  std::copy(r.row_known.begin() + n, r.row_known.begin() + rows, r.row_known.begin());
  std::fill(r.row_known.begin() + (rows - n), r.row_known.begin() + rows, uint8_t{1});
  return true;
}

// Clears the terminal (and puts its scroll region back if a size change asked for it).
void StartRepaint(Renderer& r) {
  const TerminalCaps& c = r.caps;
  if (r.reset_region || r.region_set) {
    if (!c.csr.empty()) r.out += Expand(c.csr, 0, r.term_height - 1);
    r.reset_region = r.region_set = false;
    r.cur_row = r.cur_col = -1;
  }
  std::fill(r.row_known.begin(), r.row_known.end(), uint8_t{0});
  r.reversed_row = r.reversed_col = -1;
  if (!c.clear.empty()) {
    SetErasePen(r);
    r.out += c.clear;
    std::fill(r.shown.begin(), r.shown.end(), Cell{' ', 7});
    std::fill(r.row_known.begin(), r.row_known.end(), uint8_t{1});
    r.cur_row = r.cur_col = 0;
  }
  r.repaint_all = false;
}

// Sizes the move caches for the terminal's size.
void SizeCaches(Renderer& r) {
  r.cup_cache.assign(static_cast<size_t>(r.term_width) * static_cast<size_t>(r.term_height), std::string());
  r.hpa_cache.assign(static_cast<size_t>(r.term_width + 1), std::string());
  r.cuf_cache.assign(static_cast<size_t>(r.term_width + 1), std::string());
  r.cub_cache.assign(static_cast<size_t>(r.term_width + 1), std::string());
}

// Where the cursor of `image` is drawn (0-based), within what the terminal shows.
void CursorCell(const Renderer& r, const ScreenImage& image, int& row, int& col) {
  row = std::clamp(image.cursor_row - 1, 0, std::min(r.height, r.term_height) - 1);
  col = std::clamp(image.cursor_column - 1, 0, std::min(r.width, r.term_width) - 1);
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
  MoveTo(r, row, col);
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
  PutCell(r, r.reversed_row, r.reversed_col, r.shown[Index(r, r.reversed_row, r.reversed_col)]);
  r.reversed_row = r.reversed_col = -1;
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
  } else {
    UnreverseCell(r, image);
    if (image.scrolled > 0) ScrollRegionUp(r, image.scrolled);
  }
  image.scrolled = 0;
  int rows = std::min(r.height, r.term_height);
  int cols = std::min(r.width, r.term_width);
  for (int row = 0; row < rows; ++row) DrawRow(r, image, row, cols);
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
  // current background; elsewhere UseBlackScreen leaves erasing out.
  r.erase_pen = c.black_screen && c.erases_with_background ? r.rendered[7] : kDefaultPen;
}

// Makes `c` fit for the black screen it asks for: none without 8 colours; and where
// clearing, erasing and scrolling leave the terminal's own background, which no cell of
// the screen has, they are left out and every cell is written instead.
void FitBlackScreen(TerminalCaps& c) {
  if (!c.black_screen) return;
  if (c.colors < 8) {
    c.black_screen = false;
  } else if (!c.erases_with_background) {
    for (std::string* cap : {&c.clear, &c.el, &c.ind, &c.indn, &c.il1, &c.dl1}) cap->clear();
  }
}

// The attribute strings that turn the terminal's own pen into `pen`.
std::string PenFromDefault(const Renderer& r, int pen) {
  std::string s;
  if (Fg(pen) != kFgDefault) s += r.fg_seq[Fg(pen)];
  if (Bg(pen) != kBgDefault) s += r.bg_seq[Bg(pen)];
  if (pen & kBold) s += r.caps.bold;
  if (pen & kBlink) s += r.caps.blink;
  return s;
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
  r.reversed_row = r.reversed_col = -1;
}

void ForgetTerminalState(Renderer& r) {
  r.repaint_all = true;
  r.reset_region = true;
  r.cur_row = r.cur_col = -1;
  r.reversed_row = r.reversed_col = -1;
  r.pen = -1;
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
  if (r.shape_sent) {
    if (!c.se.empty()) s += c.se;
    else if (c.linux_cursor) s += "\x1b[?0c";
  }
  s += c.cnorm;
  return s;
}

}  // namespace platform
