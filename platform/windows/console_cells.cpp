// console_cells.cpp: frames through the console's cell API, closest to the PC's own
// text screen: the changed part of the screen written as cells with PC attribute bytes in
// one call, the console's cursor placed and shaped by its own calls, the bell after.
#include <algorithm>
#include <cstdlib>

#include "platform/terminal/cp437.h"
#include "platform/windows/console.h"

namespace platform {
namespace {

// The console's cursor heights, in percent of the cell: its usual underline for overwrite,
// the lower half for insert.
constexpr DWORD kUnderlineSize = 25;
constexpr DWORD kHalfBlockSize = 50;

// The console's attribute for a PC attribute byte: the bits are the PC's, but the console's
// bit 7 brightens the background, where the PC's blinks the character; a console cannot
// blink, so the character shows steady on its own background.
// Without colours (NO_COLOR set and not empty) every cell is the console's grey on black,
// bright where the PC's is, as a terminal without colours shows it.
bool NoColour() {
  static const bool no_colour = [] {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
  }();
  return no_colour;
}
WORD ConsoleAttribute(uint8_t attr) {
  if (NoColour()) return (attr & 0x08) ? 0x0F : 0x07;
  return static_cast<WORD>(attr & 0x7F);
}

// The rows and columns (0-based, inclusive) that changed; false when none did.
struct Area {
  int top, bottom, left, right;
};
bool ChangedArea(const CellShadow& s, const ScreenImage& image, int width, int height, Area& area) {
  area = {height, -1, width, -1};
  const bool all = s.cells.size() != image.cells.size();
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const size_t i = static_cast<size_t>(row) * image.width + col;
      if (!all && s.cells[i] == image.cells[i]) continue;
      area.top = std::min(area.top, row);
      area.bottom = std::max(area.bottom, row);
      area.left = std::min(area.left, col);
      area.right = std::max(area.right, col);
    }
  }
  return area.bottom >= 0;
}

// Writes the cells of `area` in one call.
void WriteArea(const WindowsConsole& console, const ScreenImage& image, const Area& a) {
  const int w = a.right - a.left + 1, h = a.bottom - a.top + 1;
  std::vector<CHAR_INFO> cells(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const Cell& cell = image.cells[static_cast<size_t>(a.top + row) * image.width + a.left + col];
      CHAR_INFO& out = cells[static_cast<size_t>(row) * w + col];
      out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
      out.Attributes = ConsoleAttribute(cell.attr);
    }
  }
  const CellShadow& s = console.shadow;
  SMALL_RECT region{static_cast<SHORT>(s.left + a.left), static_cast<SHORT>(s.top + a.top),
                    static_cast<SHORT>(s.left + a.right), static_cast<SHORT>(s.top + a.bottom)};
  WriteConsoleOutputW(console.output, cells.data(), COORD{static_cast<SHORT>(w), static_cast<SHORT>(h)},
                      COORD{0, 0}, &region);
}

// Places and shapes the console's cursor as the image has it, where that changed.
void PlaceCursor(WindowsConsole& console, const ScreenImage& image, int width, int height) {
  CellShadow& s = console.shadow;
  const int row = std::clamp(image.cursor_row, 1, height), col = std::clamp(image.cursor_column, 1, width);
  if (row != s.cursor_row || col != s.cursor_column) {
    SetConsoleCursorPosition(console.output, COORD{static_cast<SHORT>(s.left + col - 1), static_cast<SHORT>(s.top + row - 1)});
    s.cursor_row = row;
    s.cursor_column = col;
  }
  const int visible = image.cursor_visible ? 1 : 0;
  const int size = static_cast<int>(image.cursor_half_block ? kHalfBlockSize : kUnderlineSize);
  if (visible != s.cursor_visible || (visible && size != s.cursor_size)) {
    CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size), static_cast<BOOL>(visible)};
    SetConsoleCursorInfo(console.output, &info);
    s.cursor_visible = visible;
    s.cursor_size = size;
  }
}

}  // namespace

// A scroll is a change of cells like any other here.
void PresentOwnWay(const ScreenImage& image) {
  ConsoleHold hold;
  WindowsConsole& console = TheWindowsConsole();
  CellShadow& s = console.shadow;
  const int width = std::min(image.width, s.width), height = std::min(image.height, s.height);
  Area area;
  if (ChangedArea(s, image, width, height, area)) WriteArea(console, image, area);
  s.cells = image.cells;
  s.last = image;
  PlaceCursor(console, image, width, height);
  if (console.bell_due) {
    DWORD written = 0;
    WriteConsoleW(console.output, L"\a", 1, &written, nullptr);
    console.bell_due = false;
  }
}

void RedrawCells(WindowsConsole& console) {
  CellShadow& s = console.shadow;
  SHORT left, top;
  int width, height;
  if (!ConsoleWindow(console.output, left, top, width, height)) return;
  if (left == s.left && top == s.top && width == s.width && height == s.height) return;
  ScreenImage last = std::move(s.last);
  s = CellShadow{};
  s.left = left;
  s.top = top;
  s.width = width;
  s.height = height;
  if (!last.cells.empty()) PresentOwnWay(last);
}

void RingOwnBell() { TheWindowsConsole().bell_due = true; }

}  // namespace platform
