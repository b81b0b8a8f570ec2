// vt_colours_probe.cpp: a Windows console program that asks for the console's virtual-terminal
// mode, says what it got, and draws the sixteen PC colours: on row 10 as backgrounds, one
// letter each from A (colour 0) at every third column, with colour 15 - n in front, and on
// row 12 as foregrounds on black, from a; then "drawn" on row 14, and it waits for a key.
// "vt" (the default) draws with cursor moves and SGR colours, the PC's colour order mapped to
// the terminal's; "cells" writes the PC's character-and-attribute cells through the console.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// The terminal's colour number for a PC colour: PC 1 is blue, 4 is red; 8-15 are bright.
int TerminalColour(int pc) {
  static const int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}

// An SGR colour parameter: base 30 (foreground) or 40 (background), bright ones at 90 or 100.
std::string SgrColour(int base, int pc) {
  const int colour = TerminalColour(pc);
  return std::to_string(colour < 8 ? base + colour : base + 60 + colour - 8);
}

// The cursor move to `row` and `column`, both from 1.
std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Writes `text` in one call.
void Write(HANDLE out, const std::string& text) {
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The palette in one write. Each cell's stretch ends in a line feed: the console under wine
// counts every byte since the last line feed, escape sequences too, as a column, and breaks
// the line where that count reaches the width. (The C library would write a console
// unbuffered, and wine drops an escape sequence cut across two writes.)
void DrawWithSequences(HANDLE out) {
  std::string picture;
  for (int pc = 0; pc < 16; ++pc) {
    picture += CursorTo(10, 1 + pc * 3) + "\x1b[" + SgrColour(30, 15 - pc) + ";" + SgrColour(40, pc) + "m" +
               static_cast<char>('A' + pc) + "\x1b[0m\n";
    picture += CursorTo(12, 1 + pc * 3) + "\x1b[" + SgrColour(30, pc) + ";40m" + static_cast<char>('a' + pc) +
               "\x1b[0m\n";
  }
  Write(out, picture + CursorTo(14, 1) + "drawn");
}

// One row of the palette as PC cells: `letter` + n in attribute `attribute(n)`, blanks between.
template <typename Attribute>
void WriteCellRow(HANDLE out, SHORT row, char letter, Attribute attribute) {
  CHAR_INFO cells[48];
  for (int x = 0; x < 48; ++x) cells[x] = CHAR_INFO{{L' '}, 0x07};
  for (int pc = 0; pc < 16; ++pc) {
    cells[pc * 3].Char.UnicodeChar = static_cast<WCHAR>(letter + pc);
    cells[pc * 3].Attributes = attribute(pc);
  }
  SMALL_RECT area{0, row, 47, row};
  WriteConsoleOutputW(out, cells, COORD{48, 1}, COORD{0, 0}, &area);
}

// The palette as PC cells, each row in one call, then "drawn" at the cursor.
void DrawWithCells(HANDLE out) {
  WriteCellRow(out, 9, 'A', [](int pc) { return static_cast<WORD>(pc << 4 | (15 - pc)); });
  WriteCellRow(out, 11, 'a', [](int pc) { return static_cast<WORD>(pc); });
  SetConsoleCursorPosition(out, COORD{0, 13});
  Write(out, "drawn");
}

// Returns at the first key pressed (or when the console cannot be read).
void WaitForKey(HANDLE in) {
  for (;;) {
    INPUT_RECORD event;
    DWORD count = 0;
    if (!ReadConsoleInputW(in, &event, 1, &count)) return;
    if (count == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD before = 0;
  const bool had_mode = GetConsoleMode(out, &before);
  const bool granted = SetConsoleMode(out, before | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD after = 0;
  GetConsoleMode(out, &after);
  char report[96];
  wsprintfA(report, "output mode %s 0x%04lx, vt %s, now 0x%04lx\r\n", had_mode ? "was" : "unknown", before,
            granted ? "granted" : "refused", after);
  Write(out, report);
  if (argc > 1 && std::strcmp(argv[1], "cells") == 0) {
    DrawWithCells(out);
  } else {
    DrawWithSequences(out);
  }
  WaitForKey(GetStdHandle(STD_INPUT_HANDLE));
  return 0;
}
