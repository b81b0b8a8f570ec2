// line_renderer.cpp: frames as plain lines: the rows the cursor has come to written in order,
// the cursor's row written again from its first change, the screen's scrolls followed.
#include "platform/terminal/line_renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace platform {
namespace {

// Row `row` (0-based) of `image` as its codes, trailing blanks cut and every blank a space.
std::string RowCodes(const ScreenImage& image, int row) {
  const Cell* cells = &image.cells[static_cast<size_t>(row) * static_cast<size_t>(image.width)];
  size_t end = static_cast<size_t>(image.width);
  while (end > 0 && IsBlankGlyph(cells[end - 1].ch)) --end;
  std::string codes;
  for (size_t i = 0; i < end; ++i) codes += static_cast<char>(IsBlankGlyph(cells[i].ch) ? ' ' : cells[i].ch);
  return codes;
}

// The codes the cursor's row is written with: its text and the blanks up to the cursor, no
// more than fit before the terminal's last column, so that the line never wraps by itself.
std::string CursorRowCodes(const LineRenderer& r, const ScreenImage& image, int row, int column) {
  std::string codes = RowCodes(image, row);
  if (codes.size() < static_cast<size_t>(column)) codes.resize(static_cast<size_t>(column), ' ');
  codes.resize(std::min(codes.size(), static_cast<size_t>(std::max(r.term_width - 1, 0))));
  return codes;
}

void Append(LineRenderer& r, std::string_view codes) {
  for (char code : codes) {
    const Utf8Glyph& glyph = Cp437Glyph(static_cast<uint8_t>(code));
    r.out.append(glyph.bytes, glyph.size);
  }
}

// How far the rows moved up since the last frame: the scroll region's scrolls, or, with the
// terminal's line on the bottom row, how far up the text written there is found now (the
// line feed of the endings' direct output moves the whole screen, bottom row and all, and no
// scroll counts it).
int RowsMovedUp(const LineRenderer& r, const ScreenImage& image) {
  if (image.scrolled > 0) return image.scrolled;
  const std::string& had = r.written[static_cast<size_t>(r.row)];
  if (r.row != image.height - 1 || had.empty() || RowCodes(image, r.row) == had) return 0;
  for (int up = 1; up <= r.row; ++up) {
    if (RowCodes(image, r.row - up) == had) return up;
  }
  return 0;
}

// The terminal's line goes on to a new line that shows row `row`, which has nothing written
// yet; a line end first unless the line is empty.
void NewLineAt(LineRenderer& r, int row, bool line_empty) {
  if (!line_empty) r.out += "\r\n";
  r.row = row;
  r.column = 0;
  r.written[static_cast<size_t>(row)].clear();
}

// Follows the rows `up` rows up: what was written for a row is now that of the row above it.
void MoveUp(LineRenderer& r, int up) {
  const bool line_empty = r.column == 0 && r.written[static_cast<size_t>(r.row)].empty();
  const size_t shift = std::min(static_cast<size_t>(up), r.written.size());
  r.written.erase(r.written.begin(), r.written.begin() + static_cast<std::ptrdiff_t>(shift));
  r.written.resize(r.written.size() + shift);
  r.row -= up;
  if (r.row >= 0) return;
  // The line's row has gone off the top: every row shown now came after it.
  for (std::string& row : r.written) row.clear();
  NewLineAt(r, 0, line_empty);
}

// Brings the terminal's line from what was written for its row to `want`: from the first
// change on, reached by a carriage return where it lies behind the cursor; what is left of
// the old text beyond the new one is blanked.
void Rewrite(LineRenderer& r, const std::string& want) {
  std::string& have = r.written[static_cast<size_t>(r.row)];
  if (have == want) return;
  const size_t same = static_cast<size_t>(std::mismatch(have.begin(), have.end(), want.begin(), want.end()).first - have.begin());
  const size_t at = static_cast<size_t>(r.column);
  if (same < at) {
    r.out += '\r';
    Append(r, std::string_view(want).substr(0, same));
  } else if (same > at) {
    Append(r, std::string_view(want).substr(at, same - at));
  }
  Append(r, std::string_view(want).substr(same));
  size_t column = want.size();
  if (have.size() > want.size()) {
    r.out.append(have.size() - want.size(), ' ');
    column = have.size();
  }
  r.column = static_cast<int>(column);
  have = want;
}

// The row is done: on to the next line (where a full row has not moved there by itself).
void EndLine(LineRenderer& r) {
  const bool wrapped = r.wraps_at_once && r.written[static_cast<size_t>(r.row)].size() >= static_cast<size_t>(r.term_width);
  if (!wrapped) r.out += "\r\n";
  ++r.row;
  r.column = 0;
  r.written[static_cast<size_t>(r.row)].clear();
}

// Puts the terminal's cursor in `column` of its line, over the text written there.
void PlaceAt(LineRenderer& r, int column) {
  const std::string& line = r.written[static_cast<size_t>(r.row)];
  if (column < r.column) {
    r.out += '\r';
    Append(r, std::string_view(line).substr(0, static_cast<size_t>(column)));
  } else if (column > r.column) {
    Append(r, std::string_view(line).substr(static_cast<size_t>(r.column), static_cast<size_t>(column - r.column)));
  }
  r.column = column;
}

}  // namespace

void InitLineRenderer(LineRenderer& r, int term_width, bool wraps_at_once) {
  r = LineRenderer{};
  r.term_width = std::max(term_width, 1);
  r.wraps_at_once = wraps_at_once;
}

void RenderLines(LineRenderer& r, ScreenImage& image) {
  if (image.height <= 0 || image.width <= 0) return;
  if (r.row < 0) r.row = 0;  // the first frame starts on the line the terminal is on
  r.written.resize(static_cast<size_t>(image.height));
  r.row = std::min(r.row, image.height - 1);
  if (const int up = RowsMovedUp(r, image); up > 0) MoveUp(r, up);
  const int cursor_row = std::clamp(image.cursor_row - 1, 0, image.height - 1);
  const int cursor_column = std::clamp(image.cursor_column - 1, 0, std::max(r.term_width - 2, 0));
  // A change above the terminal's line, or the cursor gone up: the terminal cannot go back
  // there, so a new line takes the rows from there on.
  int from = std::min(r.row, cursor_row);
  for (int row = 0; row < from; ++row) {
    if (RowCodes(image, row) != r.written[static_cast<size_t>(row)]) {
      from = row;
      break;
    }
  }
  if (from < r.row) NewLineAt(r, from, r.column == 0 && r.written[static_cast<size_t>(r.row)].empty());
  for (; r.row < cursor_row; EndLine(r)) Rewrite(r, RowCodes(image, r.row));
  Rewrite(r, CursorRowCodes(r, image, cursor_row, cursor_column));
  PlaceAt(r, cursor_column);
  image.scrolled = 0;
  r.last = image;
}

void ResizeLines(LineRenderer& r, int term_width) { r.term_width = std::max(term_width, 1); }

void RenderLinesAgain(LineRenderer& r) {
  if (r.row < 0 || r.last.cells.empty()) return;
  r.out += '\r';
  r.column = 0;
  r.written[static_cast<size_t>(r.row)].clear();
  ScreenImage again = r.last;
  RenderLines(r, again);
}

void RenderLineBell(LineRenderer& r) { r.out += '\a'; }

std::string LinesGiveBack(const LineRenderer& r) {
  if (r.row < 0) return {};
  return r.column > 0 || !r.written[static_cast<size_t>(r.row)].empty() ? "\r\n" : "";
}

}  // namespace platform
