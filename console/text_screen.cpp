// text_screen.cpp: the text screen's cells and cursor, the writing rules (wrap pending, the
// scroll region, control codes), the screen's output stream (the cells, or standard output
// when that is not the console), the screen's own requests, and the direct console output
// of the endings.
#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "console/console_facts.h"

namespace {

// Rows and columns are bytes on the PC: no value above this addresses a cell, however
// large the screen.
constexpr int kLargestAddress = 255;
constexpr int kTabPitch = 8;
constexpr uint8_t kKeyLabelAttribute = 7;

TextScreen& screen = console.screen;  // this file's part of the console's state

// The attribute byte of the current colours: foreground's low four bits, background's low
// three, and bit 7 for the blinking foregrounds 16 to 31.
uint8_t CurrentAttribute() {
  return static_cast<uint8_t>((screen.foreground & 15) | ((screen.background & 7) << 4) |
                              (screen.foreground >= 16 ? 128 : 0));
}

// The cell at `row`, `column` (both from 1).
platform::Cell& CellAt(int row, int column) {
  return screen.image.cells[static_cast<size_t>((row - 1) * screen.width + (column - 1))];
}

// Every cell of `row` a blank in `attr`.
void BlankRow(int row, uint8_t attr) {
  for (int col = 1; col <= screen.width; ++col) CellAt(row, col) = {' ', attr};
}

// Rows 2..H-1 move up one; the last row of the region becomes blank.
void ScrollRegion() {
  int last = screen.height - 1;
  auto& cells = screen.image.cells;
  auto w = static_cast<size_t>(screen.width);
  std::copy(cells.begin() + static_cast<std::ptrdiff_t>(w),
            cells.begin() + static_cast<std::ptrdiff_t>(w * static_cast<size_t>(last)), cells.begin());
  BlankRow(last, CurrentAttribute());
  ++screen.image.scrolled;
  ++screen.scroll_count;
}

// Column 1 of the next row; from the region's last row, or the bottom row, the region scrolls.
void NewLine() {
  screen.column = 1;
  if (screen.row == screen.height) {
    screen.row = screen.height - 1;
    ScrollRegion();
  } else if (screen.row == screen.height - 1) {
    ScrollRegion();
  } else {
    ++screen.row;
  }
}

// Stores a printable character at the cursor, after the line break that wrap pending defers.
void PutGlyph(uint8_t ch) {
  if (screen.column == screen.width + 1) NewLine();
  CellAt(screen.row, screen.column) = {ch, CurrentAttribute()};
  ++screen.column;
}

bool InScrollRegion(int row) { return row >= 1 && row <= screen.height - 1; }

// Code 28: one cell right; from the last column to the next row's first inside the region.
void CursorRight() {
  const int w = screen.width;
  int col = std::min(screen.column, w);
  if (col < w) {
    screen.column = col + 1;
  } else if (InScrollRegion(screen.row + 1)) {
    ++screen.row;
    screen.column = 1;
  } else {
    screen.column = col;
  }
}

// Code 29: one cell left; from the first column to the row above's last inside the region.
void CursorLeft() {
  int col = std::min(screen.column, screen.width);
  if (col > 1) {
    screen.column = col - 1;
  } else if (InScrollRegion(screen.row) && InScrollRegion(screen.row - 1)) {
    --screen.row;
    screen.column = screen.width;
  }
}

// The region and the bottom row blank in the current colours (or the key labels there),
// cursor at 1,1.
void ClearCells() {
  uint8_t attr = CurrentAttribute();
  for (int row = 1; row < screen.height; ++row) BlankRow(row, attr);
  if (screen.key_label_line) {
    DrawKeyLabelLine();
  } else {
    BlankRow(screen.height, attr);
  }
  screen.row = 1;
  screen.column = 1;
  screen.image.scrolled = 0;
}

// One character of the screen's stream as a byte of redirected standard output: both line
// codes as 13 10, the position counted in bytes since the last of the codes 10 to 13.
void WriteStdoutByte(uint8_t ch) {
  if (ch == 10 || ch == 13) {
    static const uint8_t kLineEnd[2] = {13, 10};
    platform::WriteOutput(kLineEnd, 2);
    screen.stdout_position = 0;
    return;
  }
  platform::WriteOutput(&ch, 1);
  if (ch == 11 || ch == 12) {
    screen.stdout_position = 0;
  } else if (ch == 9) {
    screen.stdout_position = (screen.stdout_position + 9) / 8 * 8;
  } else {
    ++screen.stdout_position;
  }
}

// The teletype's line feed: the next row, or at the bottom the whole screen up by one.
void DirectLineFeed() {
  if (screen.row < screen.height) {
    ++screen.row;
    return;
  }
  auto& cells = screen.image.cells;
  auto w = static_cast<std::ptrdiff_t>(screen.width);
  std::copy(cells.begin() + w, cells.end(), cells.begin());
  BlankRow(screen.height, CurrentAttribute());
  screen.image.scrolled = 0;
}

}  // namespace

TextScreen& Screen() { return screen; }

void ResetTextScreen(int width, int height) {
  screen = TextScreen{};
  screen.width = std::max(width, 1);
  screen.height = std::max(height, 2);
  screen.image.width = screen.width;
  screen.image.height = screen.height;
  screen.image.cells.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), platform::Cell{});
}

void WriteScreenChar(uint8_t ch) {
  switch (ch) {
    case 7: platform::RingBell(); break;
    case 9:
      do {
        PutGlyph(' ');
      } while (screen.column % kTabPitch != 1);
      break;
    case 10:
    case 13: NewLine(); break;
    case 11: PlaceScreenCursor(1, 1); break;
    case 12: ClearCells(); break;
    case 28: CursorRight(); break;
    case 29: CursorLeft(); break;
    case 30:
      if (InScrollRegion(screen.row) && screen.row > 1) --screen.row;
      break;
    case 31:
      if (InScrollRegion(screen.row) && screen.row < screen.height - 1) ++screen.row;
      break;
    default: PutGlyph(ch); break;
  }
}

void PlaceScreenCursor(int row, int column) {
  screen.row = std::clamp(row, 1, screen.height);
  screen.column = std::clamp(column, 1, screen.width + 1);
}

void WriteOutputChar(uint8_t ch) {
  if (OutputIsConsole()) {
    WriteScreenChar(ch);
  } else {
    WriteStdoutByte(ch);
  }
}

void WriteScreenLineEnd() { WriteOutputChar(13); }

int ScreenLinePosition() { return OutputIsConsole() ? screen.column - 1 : screen.stdout_position; }

void DrawKeyLabelLine() {
  BlankRow(screen.height, kKeyLabelAttribute);
  if (!screen.key_label_line) return;
  int pitch = std::max(screen.width / 10, 1);
  for (int k = 1; k <= 10; ++k) {
    int col = (k - 1) * pitch + 1;
    std::string label = std::to_string(k);
    for (char ch : label) {
      if (col > screen.width) break;
      CellAt(screen.height, col++) = {static_cast<uint8_t>(ch), kKeyLabelAttribute};
    }
  }
}

void ClearScreen(CallerPlace caller) {
  ServiceCall call(caller);
  ClearCells();
}

void SetForeground(int16_t colour, CallerPlace caller) {
  ServiceCall call(caller);
  if (colour < 0 || colour > 31) RaiseError(ErrorCode::IllegalFunctionCall);
  screen.foreground = static_cast<uint8_t>(colour);
}

int16_t CursorRow(CallerPlace caller) {
  ServiceCall call(caller);
  if (screen.column == screen.width + 1) {
    if (screen.row >= screen.height - 1) return static_cast<int16_t>(screen.height - 1);
    return static_cast<int16_t>(screen.row + 1);
  }
  return static_cast<int16_t>(screen.row);
}

void MoveCursor(int16_t row, int16_t column, CallerPlace caller) {
  ServiceCall call(caller);
  bool row_ok = row >= 1 && row <= kLargestAddress &&
                (row <= screen.height - 1 || (row == screen.height && !screen.key_label_line));
  bool column_ok = column >= 1 && column <= kLargestAddress && column <= screen.width;
  if (!row_ok || !column_ok) RaiseError(ErrorCode::IllegalFunctionCall);
  screen.row = row;
  screen.column = column;
}

void WriteDirect(std::string_view text) {
  if (!OutputIsConsole()) {
    platform::WriteOutput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return;
  }
  // A teletype: carriage return and line feed move the cursor, the whole screen scrolls.
  for (char c : text) {
    auto ch = static_cast<uint8_t>(c);
    if (screen.column > screen.width) screen.column = screen.width;  // no wrap pending here
    if (ch == 13) {
      screen.column = 1;
    } else if (ch == 7) {
      platform::RingBell();
    } else if (ch == 10) {
      DirectLineFeed();
    } else {
      CellAt(screen.row, screen.column) = {ch, CurrentAttribute()};
      if (screen.column < screen.width) {
        ++screen.column;
      } else {
        screen.column = 1;
        DirectLineFeed();
      }
    }
  }
}

void PresentScreen() {
  auto& image = screen.image;
  if (HasDisplay()) {
    image.cursor_row = screen.row;
    image.cursor_column = std::min(screen.column, screen.width);
    platform::Present(image);
  }
  image.scrolled = 0;  // the next frame counts its scrolls anew
}
