// renderer.cpp: the frame: a repaint where nothing of the terminal is known, the image drawn
// the cheapest way (scroll_ways.h, row_ways.h), the insert cursor's reversed cell, the
// cursor's place, visibility and shape; the part of the screen that a smaller terminal shows;
// the colour strings and the edits made once from the description; the give-back.
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/cp437.h"
#include "platform/terminal/drawing.h"
#include "platform/terminal/scroll_ways.h"

namespace platform {
namespace {

// Clears the terminal, the scroll region set to the text's rows first.
void StartRepaint(Renderer& r) {
  const TerminalCaps& c = r.caps;
  // The scroll region is the rows the text scrolls in, all but the last, set here once for
  // every later scroll; before the clear, whose home puts the cursor where it knows it.
  const int text_bottom = !c.csr.empty() && !c.clear.empty() && r.height >= 3 ? r.height - 2 : -1;
  if (r.reset_region || r.region_bottom != text_bottom) {
    if (!c.csr.empty()) r.out += Expand(c.csr, 0, text_bottom >= 0 ? text_bottom : r.term_height - 1);
    r.reset_region = false;
    r.region_bottom = text_bottom;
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

// Sets up the moves and the edits for the terminal's description and size.
void SizeCaches(Renderer& r) {
  InitCursorMoves(r.moves, r.caps, r.term_width, r.term_height);
  InitTerminalEdits(r.edits, r.caps, r.term_width, r.term_height, r.shape_seq);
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
  if (r.cursor_visible == 0 && r.cursor_shape >= 0 && !r.edits.cnorm_after_civis.empty()) {
    // Shown again after civis, which changed only cnorm's other part: the shape it had stays,
    // and is put right below.
    r.out += r.edits.cnorm_after_civis;
    r.cursor_visible = 1;
  } else if (r.cursor_visible != 1) {
    r.out += c.cnorm;
    r.cursor_visible = 1;
    // Where cnorm carries a shape of its own, the shape must be sent again.
    if (c.ss.empty()) r.cursor_shape = c.linux_cursor ? -1 : 0;
  }
  if (r.cursor_shape != shape && !r.shape_seq[shape].empty()) {
    // Back from the insert shape to cnorm's own, only cnorm's part that undoes it changes.
    bool undo_only = shape == 0 && r.cursor_shape == 1 && !r.edits.cnorm_after_shape.empty();
    r.out += undo_only ? r.edits.cnorm_after_shape : r.shape_seq[shape];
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
// video: before anything else is drawn, that cell goes to its own look (unless it stays as
// it is) — to the image's, where no row scrolls, so that a cell typed over is written once —
// and it is reversed again at the cursor's new place after.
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
  const size_t at = Index(r, at_row, at_col);
  PutCell(r, at_row, at_col, image.scrolled == 0 ? image.cells[at] : r.shown[at]);
}
// Shows the insert cursor as the cell under it in reverse video, where that is its look; the
// pen then goes back to what it was, as the next frame's text wants it.
void ReverseCell(Renderer& r, const ScreenImage& image) {
  if (!r.reverse_cursor || !image.cursor_visible || !image.cursor_half_block || r.reversed_row >= 0) return;
  int row, col;
  CursorCell(r, image, row, col);
  Cell cell = r.shown[Index(r, row, col)];
  const int pen = r.pen;
  PutCell(r, row, col, cell, r.rendered[cell.attr] | kReverse);
  if (pen >= 0) SetPen(r, pen);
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
  for (std::ptrdiff_t y = 0; y < view.height; ++y) {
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
  r.fg_seq.Reset(c.setaf, std::clamp(c.colors, 0, 16));
  r.bg_seq.Reset(c.setab, std::clamp(c.colors, 0, 8));
  // On the black screen an erase fills with black only where the terminal erases with the
  // current background; elsewhere FitBlackScreen leaves erasing out, and what a scroll
  // brings in is unknown.
  r.erase_pen = c.black_screen && c.erases_with_background ? r.rendered[7] : kDefaultPen;
  r.fill_unknown = c.black_screen && !c.erases_with_background;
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
  SizeCaches(r);
}

void UseBlackScreen(Renderer& r) {
  if (r.caps.colors < 8 || r.caps.black_screen) return;
  r.caps.black_screen = true;
  FitBlackScreen(r.caps);
  SetColours(r);
  SizeCaches(r);  // the erases it left out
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
