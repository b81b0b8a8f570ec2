// resize_test.cpp: terminals whose size differs from the screen's. A terminal that shrinks
// and grows under a partner list shows the part of the 80x25 screen around the cursor and
// then all of it again, and the run goes on; a terminal narrower than the list's columns at
// start gives the list's "Illegal function call" report, never a crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kQuestion = "Please enter the number of the CRITTER that you would like";
const std::string kPrintoutQuestion = "Would you like a printout (y/n)?";
const std::string kKeyWait = "Hit any key to return to system";

StartOptions InShippedData(int columns = 80) {
  StartOptions options;
  options.working_dir = NESTMATE_SOURCE_DIR "/data";
  options.columns = columns;
  return options;
}

// The terminal takes a new size, as a window does: the pty, the emulator, the signal.
void Resize(PtyRun& run, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(run.master, TIOCSWINSZ, &size);
  vterm_set_size(run.vt, rows, columns);
  run.rows = rows;
  run.columns = columns;
  SendSignal(run, SIGWINCH);
}

std::vector<std::string> Rows(const PtyRun& run) {
  std::vector<std::string> rows;
  for (int r = 1; r <= run.rows; ++r) rows.push_back(RowText(run, r));
  return rows;
}

// `row` cut to `columns` cells (the rows here are ASCII), trailing blanks removed.
std::string Cut(std::string row, int columns) {
  if (row.size() > static_cast<size_t>(columns)) row.resize(static_cast<size_t>(columns));
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Whether the terminal shows the rows `full` from `top` (0-based) on, cut to its width.
bool ShowsFrom(const PtyRun& run, const std::vector<std::string>& full, int top) {
  for (int r = 1; r <= run.rows; ++r) {
    if (RowText(run, r) != Cut(full[static_cast<size_t>(top + r - 1)], run.columns)) return false;
  }
  return true;
}

// Ends the pause with Ctrl+K (nothing on an empty entry) and waits for the first question,
// wherever a narrow terminal puts it; returns its row, or 0.
int ToPrompt(PtyRun& run) {
  if (!WaitForRawMode(run)) return 0;
  for (int tries = 0; tries < 20; ++tries) {
    SendKeys(run, "\x0b");
    if (int row = WaitForAnyRow(run, kPromptTrimmed, 150)) return row;
  }
  return 0;
}

// The row that begins with `start`, or 0.
int RowStartingWith(const PtyRun& run, const std::string& start) {
  for (int r = 1; r <= run.rows; ++r) {
    if (RowText(run, r).compare(0, start.size(), start) == 0) return r;
  }
  return 0;
}

TEST(Resize, ShrinkingAndGrowingDuringAListKeepsTheRunGoing) {
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, InShippedData()));
  SendKeys(run, "2\r");  // 79 partners: the list scrolls, and the question stands on row 24
  const int question = WaitForAnyRow(run, kPrintoutQuestion);
  ASSERT_GT(question, 0) << ScreenDump(run);
  ASSERT_TRUE(WaitFor(run, [&] { return run.cursor_visible && Cursor(run).row == question; }));
  const std::vector<std::string> full = Rows(run);
  const CursorPlace at = Cursor(run);
  ASSERT_EQ(at.row, 24);

  // 20 rows of 60: rows 5 to 24, down to the cursor's, from the left edge.
  const size_t offset = run.output.size();
  Resize(run, 20, 60);
  const int top = 4;
  ASSERT_TRUE(WaitFor(run, [&] {
    return run.output.find("\x1b[2J", offset) != std::string::npos && ShowsFrom(run, full, top) &&
           Cursor(run).row == at.row - top && Cursor(run).column == at.column;
  })) << "top " << top << "\n" << ScreenDump(run);

  // The run goes on at the smaller size: the answer, and the next question at the bottom.
  SendKeys(run, "n\r");
  ASSERT_TRUE(WaitForRow(run, 20, kPromptTrimmed)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 19), kQuestion);
  SendKeys(run, "7");
  ASSERT_TRUE(WaitForRow(run, 20, kPrompt + "7")) << ScreenDump(run);

  // Back to 80x25: the whole screen again.
  Resize(run, 25, 80);
  ASSERT_TRUE(WaitFor(run, [&] {
    return RowText(run, 24) == kPrompt + "7" && RowText(run, 23) == kQuestion && RowText(run, 25).empty() &&
           Cursor(run).row == 24 && Cursor(run).column == 42;
  })) << ScreenDump(run);
  SendKeys(run, "\x15" "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// The width at start is the screen's width for the whole run; the list places its entries
// at columns 1, 17, 33, 49 and 65, and kind 25 has more than five partners.
struct NarrowCase {
  const char* name;
  int columns;
  bool fails;
};
void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }

class NarrowStart : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowStart, TheListGivesIllegalFunctionCallBelow65Columns) {
  const NarrowCase& c = GetParam();
  PtyRun run;
  ASSERT_TRUE(StartTool(run, InShippedData(c.columns)));
  ASSERT_GT(ToPrompt(run), 0) << ScreenDump(run);
  SendKeys(run, "25\r");
  if (c.fails) {
    const int wait = WaitForAnyRow(run, kKeyWait);
    ASSERT_GT(wait, 0) << ScreenDump(run);
    const int report = RowStartingWith(run, "Illegal function call in module NESTMATE");
    ASSERT_GT(report, 0) << ScreenDump(run);
    EXPECT_LT(report, wait);
    EXPECT_EQ(RowStartingWith(run, kPrintoutQuestion), 0) << "the list went on";
    ASSERT_TRUE(HitKeyUntilExit(run)) << ScreenDump(run);
    EXPECT_EQ(ExitCode(run), 255);
  } else {
    ASSERT_GT(WaitForAnyRow(run, kPrintoutQuestion), 0) << ScreenDump(run);
    SendKeys(run, "n\r");
    ASSERT_TRUE(WaitFor(run, [&] { return Cursor(run).column == 41 && RowText(run, Cursor(run).row) == kPromptTrimmed; }))
        << ScreenDump(run);
    SendKeys(run, "252\r");
    ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
    EXPECT_EQ(ExitCode(run), 0);
  }
  EXPECT_EQ(EndSignal(run), 0) << "no crash";
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowStart,
                         ::testing::Values(NarrowCase{"FortyColumnsFailsAtColumn49", 40, true},
                                           NarrowCase{"SixtyFourColumnsFailsAtColumn65", 64, true},
                                           NarrowCase{"SixtyFiveColumnsShowTheList", 65, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
