// line_editor_test.cpp: the line editor driven by the bytes real terminals send for its keys,
// for several terminal types: text, cursor, cursor shape, beeps and the key-label line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
constexpr int kEntryColumn = 41;  // the first cell after the prompt on row 6

// One step: keys sent, then the entry's text and cursor position (from 0) to wait for,
// and how many beeps the step sounds (-1: not looked at).
struct Step {
  std::string keys;
  std::string text;
  int cursor;
  int beeps = 0;
};

struct EditCase {
  const char* name;
  std::vector<Step> steps;
};

// Row 6 as it reads with `text` in the entry (trailing blanks dropped).
std::string EntryRow(const std::string& text) {
  std::string row = kPrompt + text;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Runs the cases one after the other at the first question, each on an emptied entry, with
// `environment` added to the tool's.
void RunCases(const char* term, const std::vector<EditCase>& cases, const std::vector<std::string>& environment = {}) {
  TempDir dir;
  PtyRun run;
  StartOptions options;
  options.working_dir = dir.path;
  options.term = term;
  options.environment = environment;
  ASSERT_TRUE(StartAtPrompt(run, options));
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(term) + ": " + c.name);
    SendKeys(run, "\x15");  // Ctrl+U empties the entry and ends insert mode
    ASSERT_TRUE(WaitFor(run, [&] {
      return RowText(run, 6) == EntryRow("") && Cursor(run).column == kEntryColumn;
    })) << ScreenDump(run);
    for (const Step& s : c.steps) {
      SCOPED_TRACE("keys " + Printable(s.keys));
      int bells = run.bells;
      SendKeys(run, s.keys);
      bool reached = WaitFor(run, [&] {
        CursorPlace at = Cursor(run);
        return RowText(run, 6) == EntryRow(s.text) && at.row == 6 &&
               at.column == kEntryColumn + s.cursor && run.cursor_visible &&
               (s.beeps < 0 || run.bells - bells >= s.beeps);
      });
      ASSERT_TRUE(reached) << "want \"" << s.text << "\" cursor " << s.cursor << ", " << s.beeps
                           << " beeps (got " << run.bells - bells << ")\n"
                           << ScreenDump(run);
      if (s.beeps >= 0) {
        EXPECT_EQ(run.bells - bells, s.beeps);
      }
    }
  }
  EXPECT_TRUE(ForeignSequences(run).empty()) << ::testing::PrintToString(ForeignSequences(run));
  SendKeys(run, "\x15" "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Keys every terminal sends alike: control characters and the editing keys' standard forms.
const std::vector<EditCase> kCommonCases = {
    {"Typing", {{"25", "25", 2}}},
    {"BackspaceAs127", {{"abc\x7f", "ab", 2}}},
    {"BackspaceAs8", {{"abc\x08", "ab", 2}}},
    {"BackspaceAtStartDeletesUnderCursor", {{"abc\x0b", "abc", 0}, {"\x7f", "bc", 0}}},
    {"BackspaceOnEmptyText", {{"\x7f" "1", "1", 1, 0}}},
    {"CtrlLeftBracketAndBackslashMove", {{"abc\x1d\x1d", "abc", 1}, {"\x1c", "abc", 2}}},
    {"OverwriteByDefault", {{"abc\x1d\x1dX", "aXc", 2}}},
    {"CtrlRInsertsThenAgainOverwrites", {{"abc\x0b\x12X", "Xabc", 1}, {"\x12Y", "XYbc", 2}}},
    {"RightAtEndTypesBlank", {{"12\x1c", "12 ", 3}}},
    {"CtrlKHomeCtrlNEnd", {{"abc\x0b", "abc", 0}, {"\x0e", "abc", 3}}},
    {"CtrlEDeletesToEnd", {{"abcd\x0b\x1c\x05", "a", 1}}},
    {"CtrlBWordBack", {{"ab cd ef\x02", "ab cd ef", 6}, {"\x02\x02", "ab cd ef", 0}}},
    {"CtrlFWordForward", {{"ab  cd\x0b\x06", "ab  cd", 4}, {"\x06", "ab  cd", 6}}},
    {"WordsAreLettersAndDigitsOnly", {{"a1-b2\x02", "a1-b2", 3}}},
    {"TabToNextMultipleOf8", {{"ab\t", "ab      ", 8}, {"\t", "ab              ", 16}}},
    {"TabInOverwriteReplaces", {{"abcdefghij\x0b\t", "        ij", 8}}},
    {"CtrlUClears", {{"123", "123", 3}, {"\x15" "4", "4", 1}}},
    {"ControlCharactersTypeGlyphs", {{"\x01\x04", "\u263a\u2666", 2}}},
    // The terminal's suspend, stop, start and end-of-file keys are keys here, as on the PC.
    {"CtrlZSQDTypeGlyphs", {{"\x1a\x13\x11\x04", "\u2192\u203c\u25c4\u2666", 4}}},
    {"UselessControlKeysBeep", {{"1\x07", "1", 1, 1}, {"\x0c", "1", 1, 1}, {"\x1e\x1f", "1", 1, 2}}},
    {"CtrlJDoesNothing", {{"12\x0a" "3", "123", 3, 0}}},
    {"ArrowsInBothCursorModes", {{"abc\x1b[D", "abc", 2}, {"\x1bOD", "abc", 1}, {"\x1b[C\x1bOC", "abc", 3}}},
    {"DelAtCursorAndAtEnd", {{"abc\x0b\x1b[3~", "bc", 0}, {"\x0e\x1b[3~z", "bcz", 3, 0}}},
    {"InsKey", {{"abc\x0b\x1b[2~X", "Xabc", 1}}},
    {"VtHomeEnd", {{"abc\x1b[1~", "abc", 0}, {"\x1b[4~", "abc", 3}}},
    {"UpDownPageKeysBeep", {{"1\x1b[A", "1", 1, 1}, {"\x1b[B", "1", 1, 1}, {"\x1b[5~\x1b[6~", "1", 1, 2}}},
    {"LoneEscClears", {{"123", "123", 3}, {"\x1b", "", 0}, {"4", "4", 1}}},
    {"AltKeyBeepsAndTypesNothing", {{"12", "12", 2}, {"\x1bx", "12", 2, 1}}},
    {"ShiftTabBeeps", {{"1\x1b[Z", "1", 1, 1}}},
};

// The forms of xterm and its kin (and of tmux with xterm keys).
const std::vector<EditCase> kXtermCases = {
    {"SS3HomeEnd", {{"abc\x1bOH", "abc", 0}, {"\x1bOF", "abc", 3}}},
    {"CsiHomeEnd", {{"abc\x1b[H", "abc", 0}, {"\x1b[F", "abc", 3}}},
    {"RxvtHomeEnd", {{"abc\x1b[7~", "abc", 0}, {"\x1b[8~", "abc", 3}}},
    {"CtrlArrowsByWord", {{"ab cd\x1b[1;5D", "ab cd", 3}, {"\x1b[1;5D", "ab cd", 0}, {"\x1b[1;5C", "ab cd", 3}}},
    {"CtrlEndDeletesToEnd", {{"abcd\x1b[D\x1b[D\x1b[1;5F", "ab", 2}}},
    {"CtrlHomeAndCtrlPgDnBeep", {{"1\x1b[1;5H", "1", 1, 1}, {"\x1b[6;5~", "1", 1, 1}}},
    {"FunctionKeysDoNothing", {{"1\x1bOP\x1bOQ\x1b[15~\x1b[24~2", "12", 2, 0}}},
};

// The Linux console's own forms.
const std::vector<EditCase> kLinuxCases = {
    {"ArrowsHomeEnd", {{"abc\x1b[D", "abc", 2}, {"\x1b[1~", "abc", 0}, {"\x1b[4~", "abc", 3}}},
    {"FunctionKeysDoNothing", {{"1\x1b[[A\x1b[[E2", "12", 2, 0}}},
};

// The screen program's forms (it sends VT220 Home and End).
const std::vector<EditCase> kScreenCases = {
    {"ArrowsHomeEnd", {{"abc\x1bOD", "abc", 2}, {"\x1b[1~", "abc", 0}, {"\x1b[4~", "abc", 3}}},
    {"FunctionKeysDoNothing", {{"1\x1bOP\x1b[15~2", "12", 2, 0}}},
};

TEST(EditingKeys, Xterm256) {
  RunCases("xterm-256color", kCommonCases);
  RunCases("xterm-256color", kXtermCases);
}

TEST(EditingKeys, Screen) {
  RunCases("screen", kCommonCases);
  RunCases("screen", kScreenCases);
}

// The screen is UTF-8 whatever the locale says: the C locale, common in containers whose
// terminals are UTF-8, changes no glyph.
TEST(EditingKeys, GlyphsStayUtf8InTheCLocale) {
  std::vector<EditCase> glyphs;
  for (const EditCase& c : kCommonCases)
    if (std::string(c.name).find("Glyphs") != std::string::npos) glyphs.push_back(c);
  ASSERT_EQ(glyphs.size(), 2u);
  RunCases("xterm-256color", glyphs, {"LANG=C", "LC_ALL=C"});
}

TEST(EditingKeys, Linux) {
  RunCases("linux", kCommonCases);
  RunCases("linux", kLinuxCases);
}

// The cursor shape as each terminal can show it: overwrite, then insert.
TEST(CursorShape, InsertAndOverwriteLookDifferent) {
  struct ShapeCase {
    const char* term;
    std::function<int(const PtyRun&)> shape;
    int overwrite;
    int insert;
  };
  const std::vector<ShapeCase> cases = {
      {"xterm-256color", [](const PtyRun& r) { return r.cursor_shape; }, VTERM_PROP_CURSORSHAPE_UNDERLINE,
       VTERM_PROP_CURSORSHAPE_BLOCK},
      {"linux", [](const PtyRun& r) { return LinuxCursorCode(r); }, 2, 4},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    PtyRun run;
    StartOptions options;
    options.working_dir = dir.path;
    options.term = c.term;
    ASSERT_TRUE(StartAtPrompt(run, options));
    ASSERT_TRUE(WaitFor(run, [&] { return c.shape(run) == c.overwrite && run.cursor_visible; }));
    SendKeys(run, "\x1b[2~");
    ASSERT_TRUE(WaitFor(run, [&] { return c.shape(run) == c.insert; })) << "insert shape";
    SendKeys(run, "\x1b[2~");
    ASSERT_TRUE(WaitFor(run, [&] { return c.shape(run) == c.overwrite; })) << "back to overwrite";
    // Insert mode ends with the entry: a refused line starts over in overwrite mode.
    SendKeys(run, "x\x1b[2~\r");
    ASSERT_TRUE(WaitForRow(run, 9, "to breed, and press Enter. 252 to quit.")) << ScreenDump(run);
    ASSERT_TRUE(WaitFor(run, [&] { return c.shape(run) == c.overwrite; })) << "overwrite at the new prompt";
    SendKeys(run, "252\r");
    ASSERT_TRUE(WaitForExit(run));
    EXPECT_TRUE(TerminalGivenBack(run));
  }
}

TEST(KeyLabelLine, CtrlTShowsAndHidesItOnTheBottomRow) {
  TempDir dir;
  PtyRun run;
  StartOptions options;
  options.working_dir = dir.path;
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, "12\x14");
  const std::string labels = "1       2       3       4       5       6       7       8       9       10";
  ASSERT_TRUE(WaitForRow(run, 25, labels)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPrompt + "12");
  EXPECT_EQ(Cursor(run).row, 6);
  EXPECT_EQ(Cursor(run).column, 43);
  SendKeys(run, "\x14");
  ASSERT_TRUE(WaitForRow(run, 25, "")) << ScreenDump(run);
  SendKeys(run, "\x15" "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(EntryLimit, The256thCharacterBeepsAndTheEntryWraps) {
  TempDir dir;
  PtyRun run;
  StartOptions options;
  options.working_dir = dir.path;
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, std::string(255, '7'));
  // 40 prompt cells and 255 sevens: rows 6 to 9, the last seven in column 55 of row 9.
  ASSERT_TRUE(WaitFor(run, [&] { return Cursor(run).row == 9 && Cursor(run).column == 56; }))
      << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPrompt + std::string(40, '7'));
  EXPECT_EQ(RowText(run, 7), std::string(80, '7'));
  EXPECT_EQ(RowText(run, 9), std::string(55, '7'));
  int bells = run.bells;
  SendKeys(run, "8");
  ASSERT_TRUE(WaitFor(run, [&] { return run.bells == bells + 1; })) << "no beep";
  EXPECT_EQ(RowText(run, 9), std::string(55, '7'));
  SendKeys(run, "\x0b\x1b[2~" "9");  // inserting is refused as well
  ASSERT_TRUE(WaitFor(run, [&] { return run.bells == bells + 2; })) << "no beep";
  EXPECT_EQ(RowText(run, 6), kPrompt + std::string(40, '7'));
  // Left from the first cell of a row goes to the last cell of the row above.
  SendKeys(run, "\x0e" + std::string(55, '\x1d'));
  ASSERT_TRUE(WaitFor(run, [&] { return Cursor(run).row == 9 && Cursor(run).column == 1; })) << ScreenDump(run);
  SendKeys(run, "\x1d");
  ASSERT_TRUE(WaitFor(run, [&] { return Cursor(run).row == 8 && Cursor(run).column == 80; })) << ScreenDump(run);
  // Clearing blanks every row the entry used.
  SendKeys(run, "\x15");
  ASSERT_TRUE(WaitFor(run, [&] { return RowText(run, 6) == "to breed, and press Enter. 252 to quit." && RowText(run, 9).empty(); }))
      << ScreenDump(run);
  EXPECT_EQ(RowText(run, 7), "");
  EXPECT_EQ(RowText(run, 8), "");
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
}

}  // namespace
}  // namespace e2e
