// screen_picture.cpp: runs the tool on the shipped data in a pseudo-terminal, asks for one
// partner list, and draws the terminal's screen as an SVG picture (the README's picture).
// Usage: screen_picture OUT.svg
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "pty_support.h"

namespace {

// The PC's sixteen text colours, in the terminal's palette order.
constexpr const char* kPalette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
// Stands in for a colour index outside 0 to 15, and also paints the cursor bar.
constexpr const char* kDefaultForeground = "#aaaaaa";
constexpr const char* kBackground = "#000000";
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;

std::string ForegroundOf(const e2e::ScreenCell& cell) {
  int index = cell.fg;
  // Bold moves the first eight colours to their bright partners: bold 3 becomes 11, "#ffff55".
  // Indexes from 8 up are bright already and stay as they are.
  if (index >= 0 && index < 8 && cell.bold) index += 8;
  return index >= 0 && index < 16 ? kPalette[index] : kDefaultForeground;
}

void AppendEscaped(std::string& out, uint32_t ch) {
  switch (ch) {
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '&': out += "&amp;"; return;
    // A cell that holds no character still takes one column, so it becomes a space; the blank test
    // in Picture then sees it as blank too.
    case 0: out += ' '; return;
    default: break;
  }
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else {
    // Anything beyond ASCII goes out as a decimal reference, so the file needs no encoding
    // declaration: 0x2500 becomes "&#9472;".
    out += "&#" + std::to_string(ch) + ";";
  }
}

// One <text> per run of cells of the same colour on a row.
std::string Picture(const e2e::PtyRun& run) {
  std::ostringstream svg;
  // 80x25 cells make 720 by 450 pixels; the 16 added below leave a margin of 8 on each side.
  int width = run.columns * kCellWidth, height = run.rows * kCellHeight;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width + 16 << "\" height=\"" << height + 16
      << "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"15\">\n"
      << "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"" << kBackground << "\"/>\n";
  e2e::CursorPlace cursor = e2e::Cursor(run);
  for (int row = 1; row <= run.rows; ++row) {
    int col = 1;
    while (col <= run.columns) {
      std::string colour = ForegroundOf(e2e::CellAt(run, row, col));
      int start = col;
      std::string text;
      // The column limit is tested first, so no cell past the row's end is read. The first cell
      // always matches its own colour, so each pass moves on by at least one column.
      while (col <= run.columns && ForegroundOf(e2e::CellAt(run, row, col)) == colour) {
        AppendEscaped(text, e2e::CellAt(run, row, col).ch);
        ++col;
      }
      // A run of blanks needs no element; the next run's place comes from its own column, not from
      // what was drawn before.
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      // Column 17 starts at 8 + 16 * 9 = 152, and row 1 has its baseline at 8 + 18 - 5 = 21. The
      // textLength holds the run to its cells' width whatever font is used, and xml:space keeps
      // repeated blanks.
      svg << "<text x=\"" << 8 + (start - 1) * kCellWidth << "\" y=\"" << 8 + row * kCellHeight - 5
          << "\" fill=\"" << colour << "\" xml:space=\"preserve\" textLength=\"" << (col - start) * kCellWidth
          << "\">" << text << "</text>\n";
    }
  }
  svg << "<rect x=\"" << 8 + (cursor.column - 1) * kCellWidth << "\" y=\"" << 8 + cursor.row * kCellHeight - 3
      << "\" width=\"" << kCellWidth << "\" height=\"2\" fill=\"" << kDefaultForeground << "\"/>\n</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: screen_picture OUT.svg\n";
    return 2;
  }
  e2e::PtyRun run;
  e2e::StartOptions options;
  options.working_dir = NESTMATE_SOURCE_DIR "/data";
  if (!e2e::StartAtPrompt(run, options)) return 1;
  e2e::SendKeys(run, "25\r");
  // The question comes after the list, so once it shows the picture holds the finished list.
  if (!e2e::WaitForAnyRow(run, "Would you like a printout (y/n)?")) {
    std::cerr << e2e::ScreenDump(run);
    return 1;
  }
  // The picture is taken before the next keys change the screen. The temporary stream closes at
  // the end of this statement, so the file is written out before the tool is told to quit.
  std::ofstream(argv[1]) << Picture(run);
  e2e::SendKeys(run, "n\r252\r");
  e2e::WaitForExit(run);
  return 0;
}
