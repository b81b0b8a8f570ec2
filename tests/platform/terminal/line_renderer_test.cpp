// line_renderer_test.cpp: frames written as plain lines, played into a model of a terminal
// that has only carriage return and line feed: each row the cursor passes shows once, in
// order, through scrolls of the region and of the whole screen; the cursor's row shows its
// edits; no escape byte ever goes out.
#include "platform/terminal/line_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::LineRenderer;
using platform::ScreenImage;

constexpr int kWidth = 80;
constexpr int kHeight = 25;

// A terminal with carriage return and line feed alone, as a shell buffer has them: its lines,
// and its cursor on the last one.
struct LineTerminal {
  int width = kWidth;
  bool wraps_at_once = false;
  std::vector<std::string> lines{""};
  size_t column = 0;

  void Feed(const std::string& bytes) {
    for (char byte : bytes) {
      ASSERT_NE(byte, '\x1b') << "an escape sequence";
      if (byte == '\r') {
        column = 0;
      } else if (byte == '\n') {
        lines.emplace_back(column, ' ');
      } else if (byte != '\a') {
        std::string& line = lines.back();
        if (line.size() <= column) line.resize(column + 1, ' ');
        line[column++] = byte;
        if (wraps_at_once && column == static_cast<size_t>(width)) {
          lines.emplace_back();
          column = 0;
        }
      }
    }
  }
  // The lines, trailing blanks cut, the empty ones at the end left out.
  std::vector<std::string> Text() const {
    std::vector<std::string> text;
    for (std::string line : lines) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text.push_back(line);
    }
    while (!text.empty() && text.back().empty()) text.pop_back();
    return text;
  }
};

// A screen that shows `rows` from row 1 on, its cursor at `row`, `column` (from 1).
ScreenImage Screen(const std::vector<std::string>& rows, int row, int column) {
  ScreenImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.cells.assign(static_cast<size_t>(kWidth * kHeight), platform::Cell{});
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) image.cells[r * kWidth + c].ch = static_cast<uint8_t>(rows[r][c]);
  }
  image.cursor_row = row;
  image.cursor_column = column;
  image.cursor_visible = true;
  return image;
}

class LineRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InitLineRenderer(renderer, kWidth, false); }
  // Renders `image` and plays what it sends into the terminal.
  void Show(ScreenImage image) {
    platform::RenderLines(renderer, image);
    sent += renderer.out;
    terminal.Feed(renderer.out);
    renderer.out.clear();
    EXPECT_EQ(image.scrolled, 0);
  }

  LineRenderer renderer;
  LineTerminal terminal;
  std::string sent;
};

// The loading message, then the title written over it after a clear and the question with
// its prompt: line after line, as redirected output has them, the title on lines of its own.
TEST_F(LineRendererTest, RowsGoOutAsRedirectedOutputHasThem) {
  Show(Screen({"Loading"}, 2, 1));
  Show(Screen({"  TITLE", "", "Number? "}, 3, 9));
  EXPECT_EQ(sent, "Loading\r\n  TITLE\r\n\r\nNumber? ");
  Show(Screen({"  TITLE", "", "Number? 25", "", "Invalid", "Number? "}, 6, 9));
  EXPECT_EQ(terminal.Text(), (std::vector<std::string>{"Loading", "  TITLE", "", "Number? 25", "", "Invalid", "Number?"}));
  EXPECT_EQ(terminal.column, 8u);
}

// Typing, a Backspace, a character put in before the others with the cursor moved back: the
// line shows the entry, its cursor where the entry's is.
TEST_F(LineRendererTest, TheCursorsRowShowsItsEdits) {
  struct Step {
    std::string row;
    int column;  // the cursor's, from 1
  };
  const std::vector<Step> steps = {
      {"Number? 25", 11}, {"Number? 2", 10}, {"Number? 2", 9}, {"Number? 12", 10}, {"Number?", 8}, {"Number? 7", 10},
  };
  for (const Step& step : steps) {
    Show(Screen({"Number? " + step.row.substr(std::min<size_t>(8, step.row.size()))}, 1, step.column));
    EXPECT_EQ(terminal.Text(), std::vector<std::string>{step.row}) << step.row;
    EXPECT_EQ(terminal.column, static_cast<size_t>(step.column - 1)) << step.row;
  }
}

// The region scrolled twice since the last frame, then the whole screen moved up by the line
// feeds of the endings' direct output at the bottom row: every row shows once, in order.
TEST_F(LineRendererTest, ScrollsOfTheRegionAndOfTheWholeScreen) {
  std::vector<std::string> rows;
  for (int n = 1; n <= 24; ++n) rows.push_back("line " + std::to_string(n));
  Show(Screen(rows, 24, 8));
  rows.erase(rows.begin(), rows.begin() + 2);
  rows.push_back("line 25");
  rows.push_back("line 26");
  ScreenImage scrolled = Screen(rows, 24, 8);
  scrolled.scrolled = 2;
  Show(scrolled);
  rows.push_back("report");  // on the bottom row, below the region
  Show(Screen(rows, 25, 7));
  rows.erase(rows.begin());
  rows.push_back("Hit any key");
  Show(Screen(rows, 25, 12));  // moved up with no scroll counted
  std::vector<std::string> want;
  for (int n = 1; n <= 24; ++n) want.push_back("line " + std::to_string(n));
  want.push_back("line 25");
  want.push_back("line 26");
  want.push_back("report");
  want.push_back("Hit any key");
  EXPECT_EQ(terminal.Text(), want);
}

// A terminal that cannot go back up: the cursor gone to a row above, or a row above changed,
// starts a new line with the rows from there; a row as wide as the terminal, on one that wraps
// at once, moves on by itself and gets no line end.
TEST_F(LineRendererTest, WhatTheTerminalCannotGoBackTo) {
  Show(Screen({"one", "two", "three"}, 3, 6));
  Show(Screen({"ONE", "two"}, 2, 4));
  EXPECT_EQ(terminal.Text(), (std::vector<std::string>{"one", "two", "three", "ONE", "two"}));
  const std::string full(kWidth, 'x');
  for (bool wraps_at_once : {false, true}) {
    LineRenderer lines;
    platform::InitLineRenderer(lines, kWidth, wraps_at_once);
    ScreenImage image = Screen({full, "next"}, 2, 5);
    platform::RenderLines(lines, image);
    EXPECT_EQ(lines.out, full + (wraps_at_once ? "" : "\r\n") + "next") << wraps_at_once;
  }
}

// Given back mid-line, a line end follows; at the start of an empty line nothing does. After
// a continue, the cursor's row is written again from the line's start.
TEST_F(LineRendererTest, GiveBackAndTheRowWrittenAgain) {
  EXPECT_EQ(platform::LinesGiveBack(renderer), "") << "nothing drawn";
  Show(Screen({"Number? 12"}, 1, 11));
  EXPECT_EQ(platform::LinesGiveBack(renderer), "\r\n");
  platform::RenderLinesAgain(renderer);
  EXPECT_EQ(renderer.out, "\rNumber? 12");
  renderer.out.clear();
  Show(Screen({"Number? 12", ""}, 2, 1));
  EXPECT_EQ(platform::LinesGiveBack(renderer), "");
}

}  // namespace
