// line_entry_test.cpp: the line editor as key sequences in, and the stored value, the screen
// cells and the cursor out; the refusals; redirected input and output.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/line_entry.h"
#include "screen_fixture.h"
#include "stream_capture.h"

namespace {

using platform::Key;
namespace scan = platform::scan;

// The prompt is 40 characters long with its closing blank, so an answer starts in column 41. The
// longest line typed after it here has 12 characters, which keeps prompt and answer on one
// 80-column row; the row numbers the tests expect depend on that.
constexpr std::string_view kNumberPrompt = "to breed, and press Enter. 252 to quit. ";
constexpr std::string_view kPrintoutPrompt = "Would you like a printout (y/n)";

// Keys: plain characters are typed as their codes; these stand for the rest.
constexpr Key kLeft{0, scan::kLeft}, kRight{0, scan::kRight}, kHome{0, scan::kHome},
    kEnd{0, scan::kEnd}, kDel{0, scan::kDelete}, kIns{0, scan::kInsert},
    kCtrlLeft{0, scan::kCtrlLeft}, kCtrlRight{0, scan::kCtrlRight}, kCtrlEnd{0, scan::kCtrlEnd},
    kUp{0, scan::kUp}, kF1{0, scan::kF1}, kF12{0, scan::kF12}, kShiftTab{0, scan::kShiftTab},
    kEnter{13, 0}, kBackspace{8, 0}, kEsc{27, 0}, kTab{9, 0}, kCtrlC{3, 0};

// A key sequence written as a nested brace list. Strings, single keys and inner lists convert
// implicitly to Keys and are joined in order, so {"abc", kHome, "X"} becomes five keys. The
// converting constructors must stay non-explicit for the case tables to compile.
struct Keys {
  std::vector<Key> keys;
  // An empty list gives no keys; AskNumber({}) relies on this when the answer comes from
  // redirected input.
  Keys(std::initializer_list<Keys> parts) {
    for (const Keys& part : parts) keys.insert(keys.end(), part.keys.begin(), part.keys.end());
  }
  // Stops at the first zero byte, so a NUL cannot be typed through a literal. The cast keeps a
  // character such as \x82 as code 130 where char is signed.
  Keys(const char* text) {  // NOLINT: a string literal types its characters
    for (const char* p = text; *p; ++p) keys.push_back(Key{static_cast<uint8_t>(*p), 0});
  }
  Keys(std::string text) {  // NOLINT
    for (char ch : text) keys.push_back(Key{static_cast<uint8_t>(ch), 0});
  }
  Keys(Key key) : keys{key} {}  // NOLINT
};

// Tests queue their keys first and then ask, so the reader finds the answer already waiting.
// TearDown drops what a test left unread, such as the spare "again" line after an accepted text
// answer, before the base fixture goes down.
class LineEntryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    StartConsole(kWholeConsole);  // an empty type-ahead
  }
  void TearDown() override {
    DiscardTypeAhead();
    ScreenTest::TearDown();
  }
  static void Type(const Keys& keys) {
    for (Key key : keys.keys) QueueKey(key);
  }
  // The number question with `keys` typed; the prompt starts on row `row`.
  int32_t AskNumber(const Keys& keys, int row = 5) {
    At(row, 1);
    Type(keys);
    // No case expects this value, so a question that returns without storing anything shows up as
    // a failure.
    int32_t value = -12345;
    const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Whole32, &value, nullptr}};
    // false leaves the prompt as given; the printout test passes true and gets "? " after it.
    PromptAndRead(kNumberPrompt, false, target);
    return value;
  }
  // The one-character prompt fixes the geometry: on an 80-column screen, text position n, counted
  // from 0, falls in column n + 2 of the first row, up to position 78 in column 80.
  std::string AskText(const Keys& keys, int row = 5) {
    At(row, 1);
    Type(keys);
    std::string value = "unset";
    const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Text, nullptr, &value}};
    PromptAndRead("P", false, target);
    return value;
  }
};

struct EditCase {
  const char* name;
  Keys keys;         // typed after the prompt "P" (Enter is added)
  std::string text;  // the entry text, as row 5 shows it after the prompt
};

class EditTest : public LineEntryTest, public ::testing::WithParamInterface<EditCase> {};

// The text is checked on the screen and not in the stored value, because conversion drops outer
// blanks. The cursor check also shows that the line was accepted: a refused one would be followed
// by "Redo from start" and a second prompt, ending below row 6.
TEST_P(EditTest, KeysEditTheText) {
  const EditCase& c = GetParam();
  // Enter takes the whole text wherever the cursor stands, so a case may leave the cursor in the
  // middle.
  AskText({c.keys, kEnter});
  EXPECT_EQ(RowTrimmed(5), "P" + c.text) << c.name;
  EXPECT_EQ(Screen().row, 6) << c.name;
  EXPECT_EQ(Screen().column, 1) << c.name;
}

const std::string k255(255, 'a');

// Positions count from 0. In "word left over separators", Ctrl-Right goes from 0 to the c at 4,
// then past the last word to the end at 6; Ctrl-Left returns to 4, where X replaces the c. In "tab
// to 8", the a is at 0, Tab fills 1 to 7 with blanks and the b lands at 8.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"typing", {"abc"}, "abc"},
        EditCase{"overwrite", {"abc", kHome, "X"}, "Xbc"},
        EditCase{"insert", {"abc", kHome, kIns, "XY"}, "XYabc"},
        EditCase{"ctrl r inserts", {"abc", kLeft, Key{18, 0}, "X"}, "abXc"},
        EditCase{"left ends insert", {"abc", kIns, kLeft, "X"}, "abX"},
        EditCase{"backspace", {"abc", kBackspace}, "ab"},
        EditCase{"backspace at 0 deletes under cursor", {"abc", kHome, kBackspace}, "bc"},
        EditCase{"backspace empty", {kBackspace, "a"}, "a"},
        EditCase{"ctrl h", {"abc", Key{8, 0}}, "ab"},
        EditCase{"delete", {"abc", kHome, kDel}, "bc"},
        EditCase{"delete at end", {"abc", kDel}, "abc"},
        EditCase{"right at end types a blank", {"12", kRight, "3"}, "12 3"},
        EditCase{"right moves", {"abc", kHome, kRight, "X"}, "aXc"},
        EditCase{"end", {"abc", kHome, kEnd, "d"}, "abcd"},
        EditCase{"ctrl k and ctrl n", {"abc", Key{11, 0}, "X", Key{14, 0}, "Y"}, "XbcY"},
        EditCase{"word left", {"ab cd ef", kCtrlLeft, "X"}, "ab cd Xf"},
        EditCase{"word left twice", {"ab cd ef", kCtrlLeft, Key{2, 0}, "X"}, "ab Xd ef"},
        EditCase{"word left over separators", {"ab; cd", kHome, kCtrlRight, kCtrlRight, kCtrlLeft, "X"},
                 "ab; Xd"},
        EditCase{"word right", {"ab cd ef", kHome, kCtrlRight, "X"}, "ab Xd ef"},
        EditCase{"word right at last word", {"ab cd", kHome, Key{6, 0}, Key{6, 0}, "X"}, "ab cdX"},
        EditCase{"accented letters separate words", {"ab\x82" "cd", kCtrlLeft, "X"}, "ab\x82Xd"},
        EditCase{"ctrl end", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab"},
        EditCase{"ctrl e", {"abcdef", kLeft, Key{5, 0}}, "abcde"},
        EditCase{"esc clears", {"123", kEsc, "4"}, "4"},
        EditCase{"ctrl u clears", {"123", Key{21, 0}}, ""},
        EditCase{"tab to 8", {"a", kTab, "b"}, "a       b"},
        EditCase{"tab at 8", {"abcdefgh", kTab, "b"}, "abcdefgh        b"},
        EditCase{"ctrl i overwrites", {"abcdefghij", kHome, Key{9, 0}}, "        ij"},
        EditCase{"control characters type glyphs", {Keys(Key{1, 0}), Key{26, 0}, Key{127, 0}},
                 "\x01\x1a\x7f"},
        EditCase{"up beeps", {"a", kUp, "b"}, "ab"},
        EditCase{"shift tab beeps", {"a", kShiftTab, "b"}, "ab"},
        EditCase{"function keys do nothing", {"a", kF1, kF12, "b"}, "ab"},
        EditCase{"ctrl j does nothing and ends insert", {"ab", kHome, kIns, Key{10, 0}, "X"}, "Xb"},
        EditCase{"ctrl g and ctrl l beep", {"a", Key{7, 0}, Key{12, 0}, Key{30, 0}, Key{31, 0}}, "a"}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so "ctrl r inserts" becomes
      // ctrl_r_inserts. Names must still differ after this replacement. The cast is needed because
      // isalnum is undefined for negative values.
      for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// 255 a's and the b make 16 groups of 16. The first 15 groups give 240 characters; the last would
// reach 256, one over the limit. The blank that Right types at the end would be trimmed from the
// stored value, so it does not show in the result.
TEST_F(LineEntryTest, NothingGrowsThe255CharacterText) {
  // Waiting characters are typed 16 at a time, and a group that does not fit is refused
  // whole: the last 15 a's go with the b.
  EXPECT_EQ(AskText({k255, "b", kRight, kEnter}), std::string(240, 'a'));
  // From position 250 the next tab stop is 256, so Tab would need six blanks and is refused. The
  // five letters then fill the text to exactly 255, and neither the blank from Right nor the g
  // fits any more.
  EXPECT_EQ(AskText({std::string(250, 'a'), kTab, "bcdef", kRight, "g", kEnter}),
            std::string(250, 'a') + "bcdef");
  // In overwrite mode Tab's blanks replace characters, so it fits.
  EXPECT_EQ(AskText({std::string(250, 'a'), kHome, "b", kTab, "X", kEnter}), "b       X" + std::string(241, 'a'));
}

TEST_F(LineEntryTest, NumberQuestionShowsTheAnswerRightAfterThePrompt) {
  EXPECT_EQ(AskNumber({"25", kEnter}), 25);
  EXPECT_EQ(RowTrimmed(5), std::string(kNumberPrompt) + "25");
  EXPECT_EQ(Screen().row, 6);
  EXPECT_EQ(Screen().column, 1);
}

TEST_F(LineEntryTest, PrintoutQuestionAddsTheQuestionMark) {
  At(5, 1);
  Type({"Y", kEnter});
  std::string answer;
  const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Text, nullptr, &answer}};
  PromptAndRead(kPrintoutPrompt, true, target);
  EXPECT_EQ(answer, "Y");
  EXPECT_EQ(RowTrimmed(5), "Would you like a printout (y/n)? Y");
  // The 31-character prompt and the added "? " fill columns 1 to 33, which puts the answer in
  // column 34.
  EXPECT_EQ(CellOf(5, 34).ch, 'Y');
}

struct NumberCase {
  const char* typed;
  int32_t stored;
};

class NumberAnswerTest : public LineEntryTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberAnswerTest, LineConvertsToTheNumber) {
  EXPECT_EQ(AskNumber({GetParam().typed, kEnter}), GetParam().stored) << GetParam().typed;
}

// An empty line counts as 0 and blanks inside a number are skipped. A fraction of one half rounds
// to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. &HFC is hexadecimal: 15 * 16 + 12 = 252.
// Both ends of the 32-bit range are accepted.
INSTANTIATE_TEST_SUITE_P(Forms, NumberAnswerTest,
                         ::testing::Values(NumberCase{"", 0}, NumberCase{"2.5", 2}, NumberCase{"3.5", 4},
                                           NumberCase{"252.4", 252}, NumberCase{"&HFC", 252},
                                           NumberCase{"2 5", 25}, NumberCase{"  7  ", 7},
                                           NumberCase{"2147483647", 2147483647},
                                           NumberCase{"-2147483648", INT32_MIN}, NumberCase{"-1", -1}));

struct RefusalCase {
  const char* typed;
  const char* complaint;  // "" when the line is refused without a conversion failure
};

class RefusalTest : public LineEntryTest, public ::testing::WithParamInterface<RefusalCase> {};

// Both answers are queued at once: the refused line must leave the 7 in the type-ahead for the
// repeated question. On the screen a blank row follows the refused line, then the complaint if
// there is one, then "Redo from start" and the prompt again.
TEST_P(RefusalTest, RefusedLineIsAnsweredAndAskedAgain) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(AskNumber({c.typed, kEnter, "7", kEnter}, 3), 7);
  std::vector<std::string> rows;
  // Six rows cover the longest exchange, five lines with a complaint, and at least one row below
  // it. Those spare rows are expected to be empty, so stray output there fails too.
  for (int row = 3; row <= 8; ++row) rows.push_back(RowTrimmed(row));
  std::vector<std::string> expected{std::string(kNumberPrompt) + c.typed, ""};
  if (*c.complaint) expected.push_back(c.complaint);
  expected.push_back("Redo from start");
  expected.push_back(std::string(kNumberPrompt) + "7");
  while (expected.size() < rows.size()) expected.push_back("");
  EXPECT_EQ(rows, expected);
}

// 2147483647.5 overflows because it rounds to 2147483648, one past the largest value. 40000% and
// 2.5& are refused for their suffix: without it 40000 would fit and 2.5 would round to 2.
INSTANTIATE_TEST_SUITE_P(Lines, RefusalTest,
                         ::testing::Values(RefusalCase{"25x", ""}, RefusalCase{"x", ""},
                                           RefusalCase{"1,2", ""}, RefusalCase{"2147483648", "Overflow"},
                                           RefusalCase{"2147483647.5", "Overflow"},
                                           RefusalCase{"1E400", "Overflow"},
                                           RefusalCase{"40000%", "Type mismatch"},
                                           RefusalCase{"2.5&", "Type mismatch"}));

TEST_F(LineEntryTest, InsertModeIsOffAgainAfterARefusedLine) {
  // Insert is on when the x is refused. In the second entry the 3 overwrites the 1 and gives 32;
  // if insert mode had survived, the result would be 312.
  EXPECT_EQ(AskNumber({"x", kIns, kEnter, "12", kHome, "3", kEnter}), 32);
}

struct TextCase {
  const char* typed;
  const char* stored;
};

class TextAnswerTest : public LineEntryTest, public ::testing::WithParamInterface<TextCase> {};

// "again" is the answer to a second question, so it is stored just when the first line was
// refused.
TEST_P(TextAnswerTest, LineConvertsToTheText) {
  EXPECT_EQ(AskText({GetParam().typed, kEnter, "again", kEnter}), GetParam().stored);
}

// Outer blanks are trimmed, and quotes are removed and protect the comma between them. A bare
// comma, or text after the closing quote, refuses the line.
INSTANTIATE_TEST_SUITE_P(Answers, TextAnswerTest,
                         ::testing::Values(TextCase{" y ", "y"}, TextCase{"\"a,b\"", "a,b"},
                                           TextCase{"yes", "yes"}, TextCase{"", ""},
                                           TextCase{"y,n", "again"}, TextCase{"\"y\"x", "again"}));

// The prompt and 79 w's fill row 24 and the other 21 go to a second row. Each of the two scrolls
// moves the prompt up by one, from 24 to 22, and takes the top row away.
TEST_F(LineEntryTest, EntryWrapsAtTheEdgeAndScrollsAtTheBottom) {
  At(1, 1);
  PrintText("top", TextEnding::Continue);
  std::string long_text(100, 'w');
  // Left at position 0 has nowhere to go and must change neither the text nor the later move to
  // the end.
  std::string stored = AskText({long_text, kHome, kLeft, kEnd, kEnter}, 24);
  EXPECT_EQ(stored, long_text);
  // the entry's second row scrolled the prompt up, and so did the line end after it
  EXPECT_EQ(RowTrimmed(22), "P" + std::string(79, 'w'));
  EXPECT_EQ(RowTrimmed(23), std::string(21, 'w'));
  EXPECT_EQ(RowTrimmed(24), "");
  EXPECT_NE(RowTrimmed(1), "top");
  EXPECT_EQ(Screen().row, 24);
}

TEST_F(LineEntryTest, LeftFromTheFirstCellOfARowGoesToTheRowAbove) {
  // The cursor starts at position 85. Six Lefts reach position 79, the first cell of row 6, and
  // the seventh crosses to position 78 at the end of row 5.
  AskText({std::string(85, 'a'), kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, "X", kEnter});
  EXPECT_EQ(CellOf(5, 80).ch, 'X');  // text position 78 is cell (5, 80)
}

// On a terminal of few rows a long entry scrolls its first cells off the top; an edit there
// changes the text, and the rows still shown keep showing their own part of it.
TEST_F(LineEntryTest, EditsAboveTheTopRowLeaveTheRowsShownInStep) {
  StartConsole({true, true, true, 20, 4});  // rows 1-3 scroll, row 4 is the key-label line
  At(3, 1);
  WriteScreenChar('P');
  // The entry is driven key by key, not through PromptAndRead, so that the screen can be examined
  // between edits.
  EntryState entry = StartEntry(true);
  // 19 a's and the prompt fill one 20-column row, and the b's and c's fill one row each. The
  // cursor then needs a further row, which leaves the b's in row 1, the c's in row 2 and the
  // cursor's row empty.
  const std::string a(19, 'a'), b(20, 'b'), c(20, 'c');
  for (char ch : a + b + c) ApplyEditKey(entry, Key{static_cast<uint8_t>(ch), 0});
  ASSERT_EQ(RowTrimmed(1), b);  // the row of the a's (and the prompt) scrolled away
  ASSERT_EQ(RowTrimmed(2), c);
  ApplyEditKey(entry, kHome);
  // The replaced character lies above row 1, so the edit must show in the text and nowhere on the
  // screen.
  ApplyEditKey(entry, Key{'X', 0});
  EXPECT_EQ(entry.text, "X" + a.substr(1) + b + c);
  EXPECT_EQ(RowTrimmed(1), b);
  EXPECT_EQ(RowTrimmed(2), c);
  ApplyEditKey(entry, kHome);
  ApplyEditKey(entry, kDel);  // everything moves left by one, into the rows shown too
  EXPECT_EQ(entry.text, a.substr(1) + b + c);
  EXPECT_EQ(RowTrimmed(1), b.substr(1) + "c");
  EXPECT_EQ(RowTrimmed(2), c.substr(1));
}

struct BreakCase {
  const char* name;
  Keys keys;
};

class BreakTest : public LineEntryTest, public ::testing::WithParamInterface<BreakCase> {};

// "*Break*" goes after the end of the text, not at the cursor: in the after_home case the cursor
// stands on the 1 and the row still reads P12*Break*.
TEST_P(BreakTest, BreakWritesAfterTheTextAndEndsWithStatus0) {
  At(5, 1);
  Type(GetParam().keys);
  // These keys wait behind the break and must be thrown away with it, which the last check
  // confirms.
  Type({"ignored", kEnter});
  const RunEnded ended = RunUntilEnd([] {
    int32_t value = 0;
    const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Whole32, &value, nullptr}};
    PromptAndRead("P", false, target);
  });
  // -1 keeps a run that did not end apart from one that ended with status 0.
  int status = ended.ended ? ended.exit_status : -1;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RowTrimmed(5), "P12*Break*");
  EXPECT_EQ(KeysWaiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakTest,
                         ::testing::Values(BreakCase{"ctrl_c", {"12", kCtrlC}},
                                           BreakCase{"after_home", {"12", kHome, kCtrlC}},
                                           BreakCase{"break_key", {"12", kLeft, platform::kBreakKey}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineEntryTest, CtrlTSwitchesTheKeyLabelLine) {
  // Code 20 acts in the middle of an entry without joining its text, and the label line stays on
  // after the question ends, until the same key switches it off in the next one.
  AskText({"a", Key{20, 0}, "b", kEnter});
  EXPECT_TRUE(Screen().key_label_line);
  EXPECT_EQ(RowText(25).substr(0, 9), "1       2");
  EXPECT_EQ(RowTrimmed(5), "Pab");
  AskText({Key{20, 0}, kEnter}, 7);
  EXPECT_FALSE(Screen().key_label_line);
  EXPECT_EQ(RowTrimmed(25), "");
}

// Standard input from a file: each byte is the key of that code.
class RedirectedInputTest : public LineEntryTest {
 protected:
  void Feed(const std::string& bytes) { feed_.emplace(bytes); }
  // The feed is released first; left to the member's destructor, it would outlive the base
  // TearDown.
  void TearDown() override {
    feed_.reset();
    LineEntryTest::TearDown();
  }
  std::optional<harness::InputFeed> feed_;
};

TEST_F(RedirectedInputTest, LinesEndWithByte13AndByte10DoesNothing) {
  StartConsole({false, true, true, 80, 25});
  // The first question ends at byte 13 after 25. In the second, backspace removes the 2 and leaves
  // 7. In the third, Esc clears an empty entry before the 9. The literal is split after \x1b
  // because the 9 would otherwise be read as part of the hex escape.
  Feed("25\r\n2\b7\r\n\n\x1b" "9\r");
  EXPECT_EQ(AskNumber({}), 25);
  EXPECT_EQ(AskNumber({}, 7), 7);
  EXPECT_EQ(AskNumber({}, 9), 9);
  EXPECT_EQ(RowTrimmed(7), std::string(kNumberPrompt) + "7");  // shown as taken
}

TEST_F(RedirectedInputTest, EndBeforeByte13IsInputPastEndOfFile) {
  StartConsole({false, true, true, 80, 25});
  // Byte 10 does not end the line, so the input runs out while 25 is still an unfinished answer.
  Feed("25\n");
  EXPECT_EQ(EndCodeOf([&] { AskNumber({}); }), static_cast<int>(ErrorCode::InputPastEndOfFile));
}

TEST_F(RedirectedInputTest, BothRedirectedWritesPromptTextAndLineEndToStdout) {
  StdoutCapture out;
  StartConsole(kNoConsole);
  Feed("x\r25\r");
  int32_t value = 0;
  const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Whole32, &value, nullptr}};
  PromptAndRead(kNumberPrompt, false, target);
  EXPECT_EQ(value, 25);
  std::string prompt(kNumberPrompt);
  // The refused x shows the whole exchange: the echoed line, an empty line, the message and the
  // repeated prompt, each closed by CR LF. The screen stays empty.
  EXPECT_EQ(out.Text(), prompt + "x\r\n\r\nRedo from start\r\n" + prompt + "25\r\n");
  EXPECT_EQ(RowTrimmed(1), "");
}

TEST_F(LineEntryTest, RedirectedOutputGetsTheTextWhileTheScreenShowsTheTyping) {
  StdoutCapture out;
  StartConsole({true, false, true, 80, 25});
  At(5, 1);
  Type({"4", "2", kEnter});
  int32_t value = 0;
  const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Whole32, &value, nullptr}};
  PromptAndRead("N? ", false, target);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(out.Text(), "N? 42\r\n");
  // The prompt went to standard output alone, so the row holds just the typed 42, while the output
  // has prompt, answer and line end.
  EXPECT_EQ(RowTrimmed(5), "42");
  EXPECT_EQ(Screen().row, 6);
}

}  // namespace
