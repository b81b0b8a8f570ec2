// text_screen_test.cpp: the text screen's writing rules against its cells: fitting, wrap
// pending, the scroll region, control codes, column moves, the number field, failures.
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// `n` must not be negative: the cast would turn -1 into a huge length and the string constructor
// would throw. TabTest passes `start_column - 1`, so its start columns begin at 1.
std::string Repeat(char ch, int n) { return std::string(static_cast<size_t>(n), ch); }

TEST_F(ScreenTest, TitleLineFillsColumns22To57AndEndsTheLine) {
  ClearScreen();
  TabToColumn(22);
  // An empty text moves nothing, so the 36 dashes still begin in column 22 and end in column 57
  // (22 + 36 - 1).
  PrintText("", TextEnding::Continue);
  PrintText(Repeat('-', 36), TextEnding::EndLine);
  EXPECT_EQ(RowTrimmed(1), Repeat(' ', 21) + Repeat('-', 36));
  EXPECT_EQ(Screen().row, 2);
  EXPECT_EQ(Screen().column, 1);
}

// One text written after `p` characters on an 80-column row. Column 81 is no cell: it means the
// row is full and the wrap is still to come.
struct FitCase {
  int p;                 // characters already on the line
  int length;            // of the text written
  int row_after, column_after;
  int first_row, first_column;  // where its first character lands
};

class FitTest : public ScreenTest, public ::testing::WithParamInterface<FitCase> {};

// The filler and the text use different letters, so finding 'b' at the expected cell proves where
// the text began, which the final cursor position alone would not.
TEST_P(FitTest, TextGoesToTheNextRowOnlyWhenItDoesNotFit) {
  const FitCase& c = GetParam();
  At(5, 1);
  PrintText(Repeat('a', c.p), TextEnding::Continue);
  PrintText(Repeat('b', c.length), TextEnding::Continue);
  EXPECT_EQ(Screen().row, c.row_after);
  EXPECT_EQ(Screen().column, c.column_after);
  EXPECT_EQ(CellOf(c.first_row, c.first_column).ch, 'b');
}

// The room is 80 - p. With p = 75 the ten characters go whole to row 6 and leave the cursor at
// column 11. With p = 0 and 100 characters a new row would not help, so the text starts where it
// stands: 80 on row 5, 20 on row 6, cursor at column 21.
INSTANTIATE_TEST_SUITE_P(Fitting, FitTest,
                         ::testing::Values(FitCase{75, 10, 6, 11, 6, 1},   // room 5: next row
                                           FitCase{70, 10, 5, 81, 5, 71},  // exactly fits: wrap pending
                                           FitCase{0, 100, 6, 21, 5, 1},   // longer than a line wraps
                                           FitCase{79, 1, 5, 81, 5, 80},
                                           FitCase{80, 1, 6, 2, 6, 1}));  // wrap pending, p = 80

TEST_F(ScreenTest, WrapPendingLineEndsMoveOneRowAndEmptyTextsNothing) {
  At(3, 1);
  PrintText(Repeat('x', 80), TextEnding::Continue);
  ASSERT_EQ(Screen().column, 81);
  PrintText("", TextEnding::Continue);
  EXPECT_EQ(Screen().row, 3);
  EXPECT_EQ(Screen().column, 81);
  // The line end uses up the pending wrap. If the wrap and the line end each moved a row, the
  // cursor would land on row 5 and leave an empty row between.
  PrintText("", TextEnding::EndLine);
  EXPECT_EQ(Screen().row, 4);
  EXPECT_EQ(Screen().column, 1);
  EXPECT_EQ(RowTrimmed(4), "");
}

// After "a" row 2 has 79 columns left, yet none of the 256 characters go there: the text begins at
// row 3, column 1, and is not split to fill the room.
TEST_F(ScreenTest, TextOf256CharactersStartsANewLineEvenWithRoom) {
  At(2, 1);
  PrintText("a", TextEnding::Continue);
  PrintText(Repeat('b', 256), TextEnding::Continue);
  EXPECT_EQ(RowTrimmed(2), "a");
  EXPECT_EQ(CellOf(3, 1).ch, 'b');
}

struct TabCase {
  int start_column;
  int16_t target;
  int row_after, column_after;
};

class TabTest : public ScreenTest, public ::testing::WithParamInterface<TabCase> {};

// Writing `start_column - 1` characters puts the cursor at `start_column`; a start of 81 means 80
// characters, a full row with its wrap pending.
TEST_P(TabTest, MovesByBlanksOrALineEnd) {
  const TabCase& c = GetParam();
  At(10, 1);
  PrintText(Repeat('z', c.start_column - 1), TextEnding::Continue);
  TabToColumn(c.target);
  EXPECT_EQ(Screen().row, c.row_after);
  EXPECT_EQ(Screen().column, c.column_after);
}

// Targets beyond the width count modulo 80: 100 becomes 20, and 160 becomes 0, which like 1 and
// negative targets means column 1. A target left of the cursor is reached on the next row, so 30
// to 5 ends at row 11, column 5, while a target equal to the cursor's column moves nothing. From
// 81 to 5 is one row down, not two.
INSTANTIATE_TEST_SUITE_P(Columns, TabTest,
                         ::testing::Values(TabCase{1, 22, 10, 22}, TabCase{30, 5, 11, 5},
                                           TabCase{1, 0, 10, 1}, TabCase{1, 1, 10, 1},
                                           TabCase{1, -3, 10, 1}, TabCase{10, 0, 11, 1},
                                           TabCase{10, 1, 11, 1}, TabCase{1, 100, 10, 20},
                                           TabCase{1, 160, 10, 1}, TabCase{22, 22, 10, 22},
                                           TabCase{81, 5, 11, 5}));

TEST_F(ScreenTest, TabBlanksAreWrittenOverOldContent) {
  At(10, 1);
  PrintText("abc", TextEnding::Continue);
  At(10, 1);
  // Going from column 1 to 3 writes two blanks, which replace "ab"; the cell at the target itself
  // is not touched, so "c" stays.
  TabToColumn(3);
  EXPECT_EQ(RowTrimmed(10), "  c");
}

TEST_F(ScreenTest, CursorRowLooksAheadOverWrapPendingWithoutScrolling) {
  At(10, 1);
  PrintText(Repeat('q', 80), TextEnding::Continue);
  // The cursor is still on row 10 at column 81, but the answer is the row the next character would
  // land on.
  EXPECT_EQ(CursorRow(), 11);
  At(24, 1);
  PrintText("top", TextEnding::Continue);
  At(1, 1);
  PrintText("first", TextEnding::Continue);
  At(24, 1);
  PrintText(Repeat('q', 80), TextEnding::Continue);
  // Below row 24 the next character would scroll the region and land on row 24 again, so the
  // answer stays 24. Asking must not cause that scroll; the "n" written later does.
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(RowTrimmed(1), "first");  // nothing scrolled yet
  PrintText("n", TextEnding::Continue);
  EXPECT_EQ(RowTrimmed(24), "n");
  EXPECT_EQ(Screen().scroll_count, 1u);
}

// Each frame hands the renderer the scrolls since the last one: counted as the region
// scrolls, and counted anew once the frame is shown, with a display or without one.
TEST_F(ScreenTest, EachFrameCarriesTheScrollsSinceTheLast) {
  const platform::ConsoleFacts without_display{false, true, false, 80, 25};
  for (const platform::ConsoleFacts& facts : {kScreenOutput, without_display}) {
    // The first pass ends with a count of 1, so the second can expect 2 only if StartConsole
    // begins the count anew.
    StartConsole(facts);
    At(24, 1);
    // Row 24 is the last row of the scroll region, so each of these line ends scrolls by one.
    PrintText("", TextEnding::EndLine);
    PrintText("", TextEnding::EndLine);
    EXPECT_EQ(Screen().image.scrolled, 2);
    PresentScreen();
    EXPECT_EQ(Screen().image.scrolled, 0);
    PrintText("", TextEnding::EndLine);
    EXPECT_EQ(Screen().image.scrolled, 1);
  }
}

struct MoveCase {
  int16_t row, column;
  bool key_labels;
  bool fails;
};

class MoveTest : public ScreenTest, public ::testing::WithParamInterface<MoveCase> {};

// A refused move ends with IllegalFunctionCall; EndCodeOf gives 0 when the step runs through, and
// only then is the new position checked.
TEST_P(MoveTest, AcceptsOnlyCellsOfTheScreen) {
  const MoveCase& c = GetParam();
  Screen().key_label_line = c.key_labels;
  At(7, 7);
  int code = EndCodeOf([&] { MoveCursor(c.row, c.column); });
  if (c.fails) {
    EXPECT_EQ(code, static_cast<int>(ErrorCode::IllegalFunctionCall));
  } else {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Screen().row, c.row);
    EXPECT_EQ(Screen().column, c.column);
  }
}

// Row 25 is a valid target only while the key labels are off, since they occupy that row.
// Otherwise rows 1 to 25 and columns 1 to 80 are accepted, and one step outside either range
// fails.
INSTANTIATE_TEST_SUITE_P(Bounds, MoveTest,
                         ::testing::Values(MoveCase{25, 1, false, false}, MoveCase{25, 1, true, true},
                                           MoveCase{24, 80, false, false}, MoveCase{0, 1, false, true},
                                           MoveCase{26, 1, false, true}, MoveCase{1, 0, false, true},
                                           MoveCase{1, 81, false, true}, MoveCase{-1, 1, false, true},
                                           MoveCase{1, 1, false, false}));

TEST_F(ScreenTest, MoveCursorEndsWrapPending) {
  At(5, 1);
  PrintText(Repeat('w', 80), TextEnding::Continue);
  // Column 81 must not survive the move: with the wrap still pending, "x" would go to row 6
  // instead of the cell just chosen.
  MoveCursor(5, 17);
  PrintText("x", TextEnding::Continue);
  EXPECT_EQ(CellOf(5, 17).ch, 'x');
  EXPECT_EQ(Screen().row, 5);
}

TEST_F(ScreenTest, LineEndsScrollRowsOneTo24AndLeaveTheBottomRow) {
  for (int row = 1; row <= 25; ++row) {
    At(row, 1);
    PrintText("row" + std::to_string(row), TextEnding::Continue);
  }
  // The colour is set before the scroll because the row that scrolls in takes the colour current
  // at that moment.
  SetForeground(14);
  At(24, 10);
  PrintText("", TextEnding::EndLine);
  EXPECT_EQ(RowTrimmed(1), "row2");
  EXPECT_EQ(RowTrimmed(23), "row24");
  EXPECT_EQ(RowTrimmed(24), "");
  EXPECT_EQ(CellOf(24, 1).attr, 14);  // the new row is blank in the current colours
  EXPECT_EQ(RowTrimmed(25), "row25");
  EXPECT_EQ(Screen().row, 24);
  // Row 25 lies outside the region, but a line end there still scrolls rows 1 to 24 and puts the
  // cursor on row 24; row 25 keeps its text.
  At(25, 5);
  PrintText("", TextEnding::EndLine);
  EXPECT_EQ(Screen().row, 24);
  EXPECT_EQ(RowTrimmed(1), "row3");
  EXPECT_EQ(RowTrimmed(25), "row25");
}

TEST_F(ScreenTest, ColoursStayWithTheCharactersTheyWereWrittenWith) {
  SetForeground(14);
  ClearScreen();
  EXPECT_EQ(CellOf(1, 1), (platform::Cell{' ', 14}));
  EXPECT_EQ(CellOf(25, 80), (platform::Cell{' ', 14}));
  PrintText("TITLE", TextEnding::EndLine);
  SetForeground(7);
  PrintText("text", TextEnding::EndLine);
  // The cursor stands on row 3, so 21 line ends reach row 24 and the other 9 scroll, which leaves
  // "b" to be written at row 24, column 1.
  for (int i = 0; i < 30; ++i) PrintText("", TextEnding::EndLine);
  // 31 is 15 + 16: colour 15 gives 0x0F and the blink part sets the top bit 0x80, together 0x8F.
  SetForeground(31);
  PrintText("b", TextEnding::Continue);
  At(1, 1);
  SetForeground(7);
  EXPECT_EQ(CellOf(24, 1), (platform::Cell{'b', 0x8F}));  // 16..31 blink
  EXPECT_EQ(EndCodeOf([] { SetForeground(32); }), static_cast<int>(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(EndCodeOf([] { SetForeground(-1); }), static_cast<int>(ErrorCode::IllegalFunctionCall));
}

TEST_F(ScreenTest, TitleKeepsItsColourWhileScrolling) {
  ClearScreen();
  SetForeground(14);
  PrintText("TITLE", TextEnding::EndLine);
  SetForeground(7);
  for (int i = 0; i < 5; ++i) PrintText("line", TextEnding::EndLine);
  // From row 7, 17 line ends reach row 24 and 3 scroll. The title and two of the five lines leave
  // the screen, so row 1 holds the third "line".
  for (int i = 0; i < 20; ++i) PrintText("", TextEnding::EndLine);
  EXPECT_EQ(RowTrimmed(1), "line");
  // the title scrolled to the top and then off; the lines under it kept attribute 7
  EXPECT_EQ(CellOf(1, 1).attr, 7);
  ClearScreen();
  PrintText("", TextEnding::EndLine);
  SetForeground(14);
  PrintText("TITLE", TextEnding::EndLine);
  SetForeground(7);
  // The title is on row 2 and the cursor on row 3: 21 line ends reach row 24 and the last one
  // scrolls once, lifting the title to row 1 with its colour.
  for (int i = 0; i < 22; ++i) PrintText("", TextEnding::EndLine);
  EXPECT_EQ(RowTrimmed(1), "TITLE");
  EXPECT_EQ(CellOf(1, 1).attr, 14);
}

struct NumberCase {
  float value;
  const char* shown;
};

class NumberFieldTest : public ScreenTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFieldTest, ThreePositionsRightAligned) {
  At(3, 1);
  SetNumberFormat("###");
  PrintNumber(GetParam().value, TextEnding::Continue);
  EndOutput();
  EXPECT_EQ(RowTrimmed(3), GetParam().shown);
}

// Values are rounded to whole numbers, 2.5 to 3 and 0.4 to 0. The minus sign takes up a position,
// so -5 fits but -100 needs four; a number too wide is written in full after a "%" rather than
// cut.
INSTANTIATE_TEST_SUITE_P(Values, NumberFieldTest,
                         ::testing::Values(NumberCase{1, "  1"}, NumberCase{42, " 42"},
                                           NumberCase{248, "248"}, NumberCase{0, "  0"},
                                           NumberCase{-5, " -5"}, NumberCase{2.5f, "  3"},
                                           NumberCase{0.4f, "  0"}, NumberCase{1000, "%1000"},
                                           NumberCase{-100, "%-100"}, NumberCase{999, "999"}));

// A format needs at least one number position and may be at most 24 characters long. While it is
// in force only numbers may be printed; EndOutput lifts it, so the text in the last case is
// accepted.
TEST_F(ScreenTest, NumberFormatChecksAndTypeMismatch) {
  EXPECT_EQ(EndCodeOf([] { SetNumberFormat(""); }), static_cast<int>(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(EndCodeOf([] { SetNumberFormat("abc"); }), static_cast<int>(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(EndCodeOf([] { SetNumberFormat(std::string(25, '#')); }),
            static_cast<int>(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(EndCodeOf([] { SetNumberFormat(std::string(24, '#')); EndOutput(); }), 0);
  EXPECT_EQ(EndCodeOf([] {
              SetNumberFormat("###");
              PrintText("x", TextEnding::Continue);
            }),
            static_cast<int>(ErrorCode::TypeMismatch));
  EXPECT_EQ(EndCodeOf([] {
              SetNumberFormat("###");
              PrintNumber(1, TextEnding::Continue);
              EndOutput();
              PrintText("x", TextEnding::Continue);
            }),
            0);
}

// Only one column is left on row 4. A text of three characters would move whole to row 5, but a
// formatted number is split at the edge.
TEST_F(ScreenTest, NumberIsNotFittedButWraps) {
  At(4, 1);
  PrintText(Repeat('a', 79), TextEnding::Continue);
  SetNumberFormat("###");
  PrintNumber(123, TextEnding::Continue);
  EndOutput();
  EXPECT_EQ(CellOf(4, 80).ch, '1');
  EXPECT_EQ(RowTrimmed(5), "23");
}

struct ControlCase {
  const char* name;
  int row, column;  // cursor before
  uint8_t code;
  int row_after, column_after;
};

class ControlCodeTest : public ScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCodeTest, MovesTheCursor) {
  const ControlCase& c = GetParam();
  At(c.row, c.column);
  WriteScreenChar(c.code);
  EXPECT_EQ(Screen().row, c.row_after) << c.name;
  EXPECT_EQ(Screen().column, c.column_after) << c.name;
}

// Tab stops are 8 columns apart (1, 9, 17), so a tab at 79 goes to 81, a pending wrap, and a tab
// from there first wraps and then moves to column 9 of row 6. Codes 10 and 13 both act as a full
// line end. The arrow codes never scroll: right stays put at row 24, column 80, and up and down do
// not leave rows 1 to 24 or move a cursor on row 25.
INSTANTIATE_TEST_SUITE_P(
    Codes, ControlCodeTest,
    ::testing::Values(ControlCase{"bell", 5, 5, 7, 5, 5}, ControlCase{"tab", 5, 1, 9, 5, 9},
                      ControlCase{"tab at 9", 5, 9, 9, 5, 17}, ControlCase{"tab at 79", 5, 79, 9, 5, 81},
                      ControlCase{"tab wrap pending", 5, 81, 9, 6, 9}, ControlCase{"lf", 5, 5, 10, 6, 1},
                      ControlCase{"home", 5, 5, 11, 1, 1}, ControlCase{"cr", 5, 5, 13, 6, 1},
                      ControlCase{"right", 5, 5, 28, 5, 6}, ControlCase{"right at edge", 5, 80, 28, 6, 1},
                      ControlCase{"right at region end", 24, 80, 28, 24, 80},
                      ControlCase{"left", 5, 5, 29, 5, 4}, ControlCase{"left at 1", 5, 1, 29, 4, 80},
                      ControlCase{"left at top", 1, 1, 29, 1, 1}, ControlCase{"up", 5, 5, 30, 4, 5},
                      ControlCase{"up at top", 1, 5, 30, 1, 5}, ControlCase{"up from bottom", 25, 5, 30, 25, 5},
                      ControlCase{"down", 5, 5, 31, 6, 5}, ControlCase{"down at 24", 24, 5, 31, 24, 5},
                      ControlCase{"down from bottom", 25, 5, 31, 25, 5}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in the names of parameterized
      // cases, so the blanks are replaced.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST_F(ScreenTest, FormFeedClearsAndGlyphsBelow32AreWritten) {
  At(5, 5);
  PrintText(std::string("\x01\x08\x1b\x7f\xff", 5), TextEnding::Continue);
  // Columns 5 to 9 are offsets 4 to 8 of the row's text. Codes 1, 8 and 27 are stored as
  // characters here, unlike those in ControlCodeTest that move the cursor.
  EXPECT_EQ(RowText(5).substr(4, 5), std::string("\x01\x08\x1b\x7f\xff", 5));
  WriteScreenChar(12);
  EXPECT_EQ(RowTrimmed(5), "");
  EXPECT_EQ(Screen().row, 1);
  EXPECT_EQ(Screen().column, 1);
}

TEST_F(ScreenTest, ClearScreenDrawsTheKeyLabelsWhenOn) {
  Screen().key_label_line = true;
  ClearScreen();
  // Labels start every 8 columns: 1, 9 and 17 for the first three, and 73 for the tenth, which is
  // offset 72.
  EXPECT_EQ(RowText(25).substr(0, 17), "1       2       3");
  EXPECT_EQ(RowText(25).substr(72, 2), "10");
  Screen().key_label_line = false;
  // With the flag off the same call blanks row 25, so labels drawn earlier do not stay behind.
  DrawKeyLabelLine();
  EXPECT_EQ(RowTrimmed(25), "");
}

// The column limit follows the width given to StartConsole: at 40 columns, column 40 is accepted
// and 49 refused.
TEST_F(ScreenTest, NarrowScreenRefusesTheListColumns) {
  StartConsole({false, true, true, 40, 25});
  EXPECT_EQ(EndCodeOf([] { MoveCursor(1, 49); }), static_cast<int>(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(EndCodeOf([] { MoveCursor(1, 40); }), 0);
}

// Redirected output: bytes, 13 10 for both line codes, nothing wraps, p counts bytes.
TEST_F(ScreenTest, RedirectedOutputCountsBytesAndNeverWraps) {
  StdoutCapture out;
  StartConsole(kNoConsole);
  PrintText("abc", TextEnding::EndLine);
  // The line feed and the carriage return each go out as 13 10 and set the position back to 0, so
  // only "z" counts: 1.
  PrintText(std::string("x\ny\rz"), TextEnding::Continue);
  EXPECT_EQ(ScreenLinePosition(), 1);
  // From position 1 the limit is 10, so the position becomes 8, although the tab goes out as a
  // single byte and not as blanks.
  PrintText("\t", TextEnding::Continue);  // p = largest multiple of 8 not above p + 9
  EXPECT_EQ(ScreenLinePosition(), 8);
  PrintText("", TextEnding::EndLine);
  PrintText(Repeat('a', 75), TextEnding::Continue);
  PrintText(Repeat('b', 10), TextEnding::EndLine);  // room 5: a line end first
  PrintText(Repeat('c', 100), TextEnding::EndLine);  // longer than the width, no wrap
  TabToColumn(22);
  PrintText("t", TextEnding::EndLine);
  EXPECT_EQ(out.Text(), "abc\r\nx\r\ny\r\nz\t\r\n" + Repeat('a', 75) + "\r\n" + Repeat('b', 10) + "\r\n" +
                            Repeat('c', 100) + "\r\n" + Repeat(' ', 21) + "t\r\n");
  EXPECT_EQ(RowTrimmed(1), "");  // the cells are not written
}

}  // namespace
