// edits_in_place_test.cpp: the line editor's edits as the real tool draws them on
// xterm-256color, screen, linux and vt100, at 80x25 and 132x43: characters deleted and
// inserted inside long entries that cross rows, tabs, the rest of an entry deleted, entries
// cleared, the key labels on the screen's last row, at the first question and on the last
// rows of the scroll region. After every key the terminal shows exactly the screen a full
// repaint gives (the tool repaints all at a continue signal, played into a fresh emulator).
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_support.h"
#include "pty_support.h"
#include "screen_replay.h"

namespace e2e {
namespace {

// The 200 characters typed at the start of each case: they cross three rows at 80 columns.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The keys of a case: a long entry typed, characters deleted at its start, inside its first
// row, at that row's last cell and on the next row; characters and tabs inserted at its start
// and inside; a tab over characters; the key labels shown on the last row while characters
// go in and the end is deleted; the last character deleted; the entry cleared.
std::vector<Key> EditingKeys(int width) {
  const size_t row_end = static_cast<size_t>(width) - kPrompt.size() - 1;  // the first row's last cell
  return {Type(LongText()),
          Home(), Delete(),
          Right(20), Backspace(), Delete(),
          Right(row_end - 19), Delete(), Backspace(),
          Right(80), Backspace(),
          Then(InsertMode(), Home()), Then(InsertMode(), Type("X")), Type("Y"), Tab(),
          Right(49), Then(InsertMode(), Type("Z")), Tab(),
          Then(InsertMode(), Tab()),
          KeyLabels(), Home(), Then(InsertMode(), Type("W")), Delete(),
          Right(100), DeleteToEnd(),
          End(), Backspace(),
          KeyLabels(), Left(30), Type("Q"),
          Clear(), Type(LongText().substr(0, 120)), Home(), Clear()};
}

// The tool draws everything anew at a continue signal: played into a fresh emulator, those
// bytes must come to show exactly what the terminal shows now. "" when they do.
std::string RepaintDifference(PtyRun& run) {
  Screen now = Snapshot(run);
  size_t from = run.output.size();
  SendSignal(run, SIGCONT);
  std::string diff;
  WaitFor(run, [&] {
    ReplayTerminal fresh(run.rows, run.columns);
    fresh.Feed(run.output.substr(from));
    diff = Difference(now, fresh.Shows());
    return diff.empty();
  });
  return diff;
}

// One terminal description at one size.
struct Terminal {
  const char* term;
  int columns, rows;
};
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.term << " " << t.columns << "x" << t.rows; }

class EditsInPlace : public ::testing::TestWithParam<Terminal> {
 protected:
  TempDir dir;
  PtyRun run;

  void SetUp() override {
    StartOptions options;
    options.working_dir = dir.path;
    options.term = GetParam().term;
    options.columns = GetParam().columns;
    options.rows = GetParam().rows;
    ASSERT_TRUE(StartAtPrompt(run, options));
  }
  void TearDown() override {
    SendKeys(run, "\x15" "252\r");
    EXPECT_TRUE(WaitForExit(run));
    EXPECT_TRUE(TerminalGivenBack(run));
  }
  // Sends each key in turn; after each the entry must show as the editor has it, and the
  // screen as a repaint shows it.
  void PlayKeys(Entry& e) {
    for (const Key& key : EditingKeys(run.columns)) {
      SCOPED_TRACE("after " + Printable(key.bytes.substr(0, 12)) + " (cursor " + std::to_string(e.cursor) + ")");
      Apply(e, key, run.rows, run.columns);
      SendKeys(run, key.bytes);
      ASSERT_TRUE(WaitFor(run, [&] { return ShowsEntry(run, e); })) << ScreenDump(run);
      std::string diff = RepaintDifference(run);
      ASSERT_EQ(diff, "") << ScreenDump(run);
    }
  }
};

TEST_P(EditsInPlace, AtTheFirstQuestion) {
  Entry e;
  PlayKeys(e);
}

// Invalid answers until the question stands on the region's last row, where every row the
// entry gains scrolls the region.
TEST_P(EditsInPlace, OnTheLastRowsOfTheScrollRegion) {
  const int bottom = run.rows - 1;
  for (int row = 6; row < bottom;) {
    row = std::min(row + 5, bottom);  // the answer, an empty line, the message, an empty line
    SendKeys(run, "0\r");
    ASSERT_TRUE(WaitFor(run, [&] {
      return Cursor(run).row == row && Cursor(run).column == static_cast<int>(kPrompt.size()) + 1 &&
             RowText(run, row) + " " == kPrompt;
    })) << ScreenDump(run);
  }
  Entry e;
  e.row = bottom;
  PlayKeys(e);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditsInPlace,
                         ::testing::Values(Terminal{"xterm-256color", 80, 25}, Terminal{"screen", 80, 25},
                                           Terminal{"linux", 80, 25}, Terminal{"vt100", 80, 25},
                                           Terminal{"xterm-256color", 132, 43}, Terminal{"screen", 132, 43},
                                           Terminal{"linux", 132, 43}, Terminal{"vt100", 132, 43}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.term) + "_" + std::to_string(info.param.columns) +
                                              "x" + std::to_string(info.param.rows);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace e2e
