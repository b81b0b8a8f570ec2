// screen_image.h: the cells of the text screen as a frame for the display: code page 437
// characters with PC attributes, the cursor, and the scrolls since the last frame.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One cell of the text screen: a code page 437 character and a PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// What the text screen hands to the renderer. Rows and columns count from 1.
struct ScreenImage {
  int width = 80;
  int height = 25;
  std::vector<Cell> cells;        // height rows of width cells, row 1 first
  int cursor_row = 1;             // where the visible cursor is drawn
  int cursor_column = 1;          //   (1..width; wrap pending is drawn in column width)
  bool cursor_visible = false;
  bool cursor_half_block = false; // false: underline (overwrite); true: lower-half block (insert)
  int scrolled = 0;               // times rows 1..height-1 scrolled up since the last frame
                                  //   handed to Present, which its caller then sets back to 0
};

}  // namespace platform
