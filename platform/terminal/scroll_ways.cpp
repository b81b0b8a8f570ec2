// scroll_ways.cpp: the ways a frame whose rows 1..height-1 scrolled is drawn: not scrolled,
// scrolled first (by the count form where it is shorter), scrolled a row at a time as the
// text flows, or by lines deleted and inserted, over the whole region or a top part of it;
// the scrolling ways first, each given up once it costs more than the cheapest so far.
#include "platform/terminal/scroll_ways.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/drawing.h"
#include "platform/terminal/row_ways.h"

namespace platform {
namespace {

// Moves what the shadow holds of rows `n`..`bottom` up to 0..bottom-n; the rows that come
// in at the bottom are blank, as a scroll leaves them with the erase pen, or unknown where
// they come in the terminal's own background, so that they are drawn in full.
void ShiftShadow(Renderer& r, int n, int bottom) {
  auto w = static_cast<std::ptrdiff_t>(r.width);
  auto rows = static_cast<std::ptrdiff_t>(bottom) + 1;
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
  const std::string& count_form = r.edits.indn.Get(n);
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

}  // namespace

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

}  // namespace platform
