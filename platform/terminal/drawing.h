// drawing.h: the renderer's drawing primitives, each noted in its shadow: how a cell looks on
// the terminal, the pen, cursor moves, cells and runs of one glyph written, a row erased to
// its end; and marks of the state, to try another way of drawing from the same start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/renderer_state.h"

namespace platform {

// Rendered attributes: what the terminal is asked to show, packed in 16 bits.
inline constexpr int kFgMask = 31;         // 0..15 a colour index, 16 the terminal's own foreground
inline constexpr int kFgDefault = 16;
inline constexpr int kBgShift = 5;         // 0..7 a colour index, 8 the terminal's own background
inline constexpr int kBgDefault = 8;
inline constexpr int kBold = 1 << 9;
inline constexpr int kBlink = 1 << 10;
inline constexpr int kReverse = 1 << 11;  // only for the insert cursor where no cursor shape exists
inline constexpr int kDefaultPen = kFgDefault | (kBgDefault << kBgShift);

// The position of (row, col) in the image's and the shadow's cells.
inline size_t Index(const Renderer& r, int row, int col) {
  return static_cast<size_t>(row) * static_cast<size_t>(r.width) + static_cast<size_t>(col);
}

// How one PC attribute is shown on a terminal of `caps`.
uint16_t RenderedOf(const TerminalCaps& caps, uint8_t attr);
// Whether two cells look the same: blanks show only their background.
bool Same(const Renderer& r, Cell a, Cell b);
// Whether `c` is a blank in the background an erase leaves.
bool IsDefaultBlank(const Renderer& r, Cell c);
// Whether the pen can draw `c` as it should look.
bool PenFits(const Renderer& r, Cell c);

// Switches the terminal to pen `target` by the shorter of changing the attributes that differ
// and a reset followed by the attributes wanted.
void SetPen(Renderer& r, int target);
// A pen that draws `c`, keeping the current one where it already fits.
void SetPenFor(Renderer& r, Cell c);
// A pen whose background is the one erases leave.
void SetErasePen(Renderer& r);
// The pen a scroll or a shift is sent with: the erase pen, where what it brings in is taken
// for its blanks; any, where that is written again anyway.
void SetScrollPen(Renderer& r);
// The attribute strings that turn the terminal's own pen into `pen`.
std::string PenFromDefault(const Renderer& r, int pen);

// The last row the terminal scrolls when a line feed reaches it.
int ScrollBottom(const Renderer& r);
// The cheapest string from the terminal's cursor to (row, col); writing cells again that
// already show what they hold is one of the ways.
std::string MoveString(Renderer& r, int row, int col);
// Moves the terminal's cursor to (row, col) by the cheapest way.
void MoveTo(Renderer& r, int row, int col);
// Moves the cursor onto row `row`, to whichever column is cheapest to reach.
void MoveToRow(Renderer& r, int row);
// Where the cursor of `image` is drawn (0-based), within what the terminal shows.
void CursorCell(const Renderer& r, const ScreenImage& image, int& row, int& col);
// Puts the terminal's cursor where the image shows it.
void PlaceCursor(Renderer& r, const ScreenImage& image);

// Writes one cell at (row, col) and notes it as shown; `pen` (when not -1) instead of the
// cell's own attributes.
void PutCell(Renderer& r, int row, int col, Cell cell, int pen = -1);
// Writes `count` cells of one look from (row, col) as the glyph and the terminal's repeat.
void PutRun(Renderer& r, int row, int col, int count, const Cell* want);
// Whether `count` cells of `cell`'s look cost fewer bytes as a glyph and its repeat.
bool RepeatPays(Renderer& r, Cell cell, int count);
// Erases from (row, col) to the end of the terminal's row, as blanks in the erase pen's
// background.
void EraseToEnd(Renderer& r, int row, int col, int width);

// No limit on what a way of drawing may send.
inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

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

RowMark MarkRow(const Renderer& r, int row, size_t from);
// Puts row `row` and what was sent back to `mark`.
void BackToRow(Renderer& r, int row, const RowMark& mark);

// Everything a way of drawing a frame may change, kept to try another way from the same start.
struct FrameMark {
  std::string out;
  std::vector<Cell> shown;
  std::vector<uint8_t> row_known;
  int region_bottom;
  int cur_row, cur_col;
  bool wrap_pending;
  int pen;
  bool reset_sent;
  int reversed_row, reversed_col;
};

FrameMark MarkFrame(const Renderer& r);
void BackToFrame(Renderer& r, FrameMark&& m);

}  // namespace platform
