// screen_cells.cpp: runs the tool in a pseudo-terminal with libvterm as the terminal, types
// the keys it is given, and prints the terminal's screen as the PC would hold it, for the
// page's tests to compare with the page's screen cell by cell: each cell's character and its
// PC colours (the terminal's palette index taken back through the PC's colour order, the
// terminal's own colours as the PC's light grey on black) and blink, and the cursor.
// Usage: screen_cells DIR KEYS UNTIL [KEYS UNTIL]...: in DIR, from the first question on,
// each KEYS typed (\r, \t, \b, \\ and \xNN as in C) and then waited for until some row
// reads UNTIL exactly. Prints one JSON object; exits 1 when a wait fails.
#include <cstdio>
#include <string>
#include <string_view>

#include "pty_support.h"

namespace {

// The PC colour of the terminal's palette index: ANSI's order back to the PC's (the tool
// sends PC 1, blue, as ANSI 4), brightness kept; `otherwise` for the terminal's own colour.
int PcColour(int index, bool bold, int otherwise) {
  static const int kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (index < 0 || index > 15) return otherwise;
  const int bright = index >= 8 || bold ? 8 : 0;
  return kFromAnsi[index & 7] | bright;
}

// The keys as typed: C's escapes decoded.
std::string Decoded(std::string_view text) {
  std::string keys;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      keys += text[i];
      continue;
    }
    const char e = text[++i];
    if (e == 'r') keys += '\r';
    else if (e == 't') keys += '\t';
    else if (e == 'b') keys += '\b';
    else if (e == 'x' && i + 2 < text.size()) {
      keys += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else keys += e;
  }
  return keys;
}

void PrintScreen(const e2e::PtyRun& run) {
  std::printf("{\"rows\":[");
  for (int row = 1; row <= run.rows; ++row) {
    std::printf("%s[", row > 1 ? "," : "");
    for (int column = 1; column <= run.columns; ++column) {
      const e2e::ScreenCell cell = e2e::CellAt(run, row, column);
      const int fg = PcColour(cell.fg, cell.bold, 7), bg = PcColour(cell.bg, false, 0);
      std::printf("%s[%u,%d,%d,%d]", column > 1 ? "," : "", cell.ch == 0 ? 32u : cell.ch, cell.reverse ? bg : fg,
                  cell.reverse ? fg : bg, cell.blink ? 1 : 0);
    }
    std::printf("]");
  }
  const e2e::CursorPlace cursor = e2e::Cursor(run);
  std::printf("],\"cursor\":{\"row\":%d,\"column\":%d,\"visible\":%s,\"shape\":\"%s\"}}\n", cursor.row,
              cursor.column, run.cursor_visible ? "true" : "false",
              run.cursor_shape == VTERM_PROP_CURSORSHAPE_UNDERLINE ? "underline" : "half-block");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: screen_cells DIR KEYS UNTIL [KEYS UNTIL]...\n");
    return 2;
  }
  e2e::PtyRun run;
  e2e::StartOptions options;
  options.working_dir = argv[1];
  options.background = "rgb:0000/0000/0000";
  if (!e2e::StartAtPrompt(run, options)) return 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    e2e::SendKeys(run, Decoded(argv[i]));
    if (e2e::WaitForAnyRow(run, argv[i + 1]) == 0) {
      std::fprintf(stderr, "screen_cells: no row read \"%s\"\n%s", argv[i + 1], e2e::ScreenDump(run).c_str());
      return 1;
    }
  }
  // The cursor goes where the tool puts it once the screen is drawn; a moment's pumping
  // takes in what the tool sent after the text.
  while (e2e::Pump(run, 100)) {
  }
  PrintScreen(run);
  return 0;
}
