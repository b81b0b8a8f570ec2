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

#include "pty_support.h"
#include "screen_replay.h"

namespace e2e {
namespace {

const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";

// The entry as the editor keeps it: where it starts, its text, the cursor, insert mode.
struct Entry {
  int row = 6;
  int column = static_cast<int>(kPrompt.size()) + 1;
  std::string text;
  size_t cursor = 0;
  bool insert = false;
  size_t longest = 0;  // the longest text shown: its cells are blanks now where shorter
  bool labels = false; // the key labels shown on the last row
};

// One key and what it does to the entry.
struct Key {
  std::string bytes;
  std::function<void(Entry&)> edit;
};

Key Type(const std::string& chars) {
  return {chars, [chars](Entry& e) {
            if (e.insert) e.text.insert(e.cursor, chars);
            else e.text.replace(e.cursor, std::min(chars.size(), e.text.size() - e.cursor), chars);
            e.cursor += chars.size();
          }};
}
Key Home() { return {"\x0b", [](Entry& e) { e.cursor = 0, e.insert = false; }}; }
Key End() { return {"\x0e", [](Entry& e) { e.cursor = e.text.size(), e.insert = false; }}; }
Key Right(size_t n) { return {std::string(n, '\x1c'), [n](Entry& e) { e.cursor += n, e.insert = false; }}; }
Key Left(size_t n) { return {std::string(n, '\x1d'), [n](Entry& e) { e.cursor -= n, e.insert = false; }}; }
Key Delete() { return {"\x1b[3~", [](Entry& e) { e.text.erase(e.cursor, 1); }}; }
Key Backspace() { return {"\x7f", [](Entry& e) { e.text.erase(e.cursor > 0 ? --e.cursor : 0, 1); }}; }
Key InsertMode() { return {"\x12", [](Entry& e) { e.insert = !e.insert; }}; }
Key DeleteToEnd() { return {"\x05", [](Entry& e) { e.text.erase(e.cursor), e.insert = false; }}; }
Key Clear() { return {"\x15", [](Entry& e) { e.text.clear(), e.cursor = 0, e.insert = false; }}; }
Key Tab() {
  return {"\t", [](Entry& e) { Type(std::string(8 - e.cursor % 8, ' ')).edit(e); }};
}
Key KeyLabels() { return {"\x14", [](Entry& e) { e.labels = !e.labels; }}; }
// Two keys sent together (a key whose effect does not show, insert mode, goes with the next).
Key Then(Key a, Key b) {
  return {a.bytes + b.bytes, [a, b](Entry& e) {
            a.edit(e);
            b.edit(e);
          }};
}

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

// Where text position `index` of the entry stands on a screen `width` wide.
CursorPlace CellOf(const Entry& e, size_t index, int width) {
  long linear = e.column - 1 + static_cast<long>(index);
  return {e.row + static_cast<int>(linear / width), static_cast<int>(linear % width) + 1};
}

// What row `row` of the screen reads with the entry on it (trailing blanks dropped).
std::string EntryRow(const Entry& e, int row, int width) {
  std::string line = row == e.row ? kPrompt : std::string();
  for (size_t i = 0; i < e.text.size(); ++i) {
    if (CellOf(e, i, width).row == row) line += e.text[i];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Whether the screen shows the entry: every row it covers or covered, the key labels or
// none on the last row, and the cursor.
bool ShowsEntry(const PtyRun& run, const Entry& e) {
  int last = CellOf(e, std::max({e.longest, e.text.size(), e.cursor}), run.columns).row;
  for (int row = std::max(e.row, 1); row <= last && row < run.rows; ++row) {
    if (RowText(run, row) != EntryRow(e, row, run.columns)) return false;
  }
  if (RowText(run, run.rows).empty() == e.labels) return false;
  CursorPlace want = CellOf(e, e.cursor, run.columns), at = Cursor(run);
  return at.row == want.row && at.column == want.column && run.cursor_visible;
}

// The region scrolls where a character of the entry or its cursor passes its last row, the
// entry's first row going up with it.
void FollowScrolls(Entry& e, int rows, int width) {
  size_t last = std::max(e.text.empty() ? 0 : e.text.size() - 1, e.cursor);
  while (CellOf(e, last, width).row > rows - 1) --e.row;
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
      key.edit(e);
      e.longest = std::max(e.longest, e.text.size());
      FollowScrolls(e, run.rows, run.columns);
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
             RowText(run, row) == EntryRow(Entry{row}, row, run.columns);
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
