// console_test.cpp: the tool on a terminal: the start-up screens with their colours and
// cursor, the answers and their rows, and every kind of end with the terminal given back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kLoading = "Loading program, please wait...";
const std::string kFrame(36, '-');
const std::string kTitle = "CRITTER BREEDING COMPATABILITY INDEX";
const std::string kQuestion = "Please enter the number of the CRITTER that you would like";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kInvalid = "Invalid number. Please try again.";
const std::string kKeyWait = "Hit any key to return to system";
const std::string kBlank21(21, ' ');

// Options for a run in `dir` on terminal type `term`.
StartOptions In(const TempDir& dir, const std::string& term = "xterm-256color") {
  StartOptions options;
  options.working_dir = dir.path;
  options.term = term;
  return options;
}

// Light grey (7) may be drawn as the terminal's default foreground or as index 7.
bool IsLightGrey(const ScreenCell& c) { return (c.fg == -1 || c.fg == 7) && !c.bold; }

// --- start-up ------------------------------------------------------------------------------

// How a terminal shows colour 14 (yellow): bright index 11 with 256 colours, bold index 3
// with 8.
struct TermCase {
  const char* term;
  int title_fg;
  bool title_bold;
};
void PrintTo(const TermCase& c, std::ostream* os) { *os << c.term; }

class StartUp : public ::testing::TestWithParam<TermCase> {};

TEST_P(StartUp, LoadingMessageThenYellowTitleAndTheQuestion) {
  const TermCase& t = GetParam();
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir, t.term)));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  EXPECT_TRUE(WaitFor(run, [&] { return !run.cursor_visible; }, 2000)) << "cursor shown while loading";
  EXPECT_TRUE(IsLightGrey(CellAt(run, 1, 1)));
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(RowText(run, r), "") << "row " << r;
  ASSERT_TRUE(WaitForRawMode(run));
  SendKeys(run, "\x0b");  // Ctrl+K ends the pause and does nothing at the prompt
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed, 3000)) << ScreenDump(run);

  EXPECT_EQ(RowText(run, 1), kBlank21 + kFrame);
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  EXPECT_EQ(RowText(run, 3), kBlank21 + kFrame);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 22; c <= 57; ++c) {
      ScreenCell cell = CellAt(run, r, c);
      ASSERT_EQ(cell.fg, t.title_fg) << "row " << r << " column " << c;
      ASSERT_EQ(cell.bold, t.title_bold) << "row " << r << " column " << c;
      ASSERT_EQ(cell.bg, -1) << "row " << r << " column " << c;
    }
    EXPECT_EQ(CellAt(run, r, 58).ch == 0 || CellAt(run, r, 58).ch == ' ', true);
  }
  EXPECT_EQ(RowText(run, 4), "");
  EXPECT_EQ(RowText(run, 5), kQuestion);
  for (int c = 1; c <= static_cast<int>(kQuestion.size()); ++c)
    ASSERT_TRUE(IsLightGrey(CellAt(run, 5, c))) << "column " << c;
  for (int c = 1; c <= 39; ++c) ASSERT_TRUE(IsLightGrey(CellAt(run, 6, c))) << "column " << c;
  for (int r = 7; r <= 25; ++r) EXPECT_EQ(RowText(run, r), "") << "row " << r;
  CursorPlace at = Cursor(run);
  EXPECT_EQ(at.row, 6);
  EXPECT_EQ(at.column, 41);
  EXPECT_TRUE(WaitFor(run, [&] { return run.cursor_visible; }, 2000));
  if (std::string(t.term) == "xterm-256color") {
    EXPECT_EQ(run.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
  if (std::string(t.term) == "linux") {
    EXPECT_EQ(LinuxCursorCode(run), 2) << "underline";
  }
  EXPECT_TRUE(ForeignSequences(run).empty()) << ::testing::PrintToString(ForeignSequences(run));
  EXPECT_TRUE(run.unrecognised.empty()) << ::testing::PrintToString(run.unrecognised);

  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Terminals, StartUp,
                         ::testing::Values(TermCase{"xterm-256color", 11, false},
                                           TermCase{"screen", 3, true}, TermCase{"linux", 3, true}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(Pause, EndsByItselfJustUnderASecond) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed, 5000)) << ScreenDump(run);
  auto waited = std::chrono::steady_clock::now() - shown;
  // Only a lower bound: a slow machine may take longer, never shorter.
  EXPECT_GE(waited, std::chrono::milliseconds(600));
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
}

TEST(Pause, ADigitTypedDuringItStandsInTheAnswer) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  SendKeys(run, "0");
  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "0", 3000)) << ScreenDump(run);
  EXPECT_EQ(Cursor(run).column, 42);
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  SendKeys(run, "\r");
  EXPECT_TRUE(WaitForRow(run, 8, kInvalid)) << ScreenDump(run);
}

// What comes while the file still loads (here it comes through a FIFO, so loading lasts until
// the test sends it): it stays pending for the first answer and does not cut the pause short.
struct LoadingCase {
  const char* name;
  std::string keys;   // typed while the file loads
  bool sigint;        // SIGINT (Ctrl+Break) sent then as well
  std::string entry;  // the first entry's row once the question shows
};
void PrintTo(const LoadingCase& c, std::ostream* os) { *os << c.name; }

class WhileLoading : public ::testing::TestWithParam<LoadingCase> {};

TEST_P(WhileLoading, StaysPendingAndLeavesThePauseItsLength) {
  const LoadingCase& c = GetParam();
  TempDir dir(false);
  const std::string data = dir.path + "/nestmate.dat";
  ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  SendKeys(run, c.keys);
  if (c.sigint) SendSignal(run, SIGINT);
  ASSERT_TRUE(FeedFifo(run, data, DataFixtureText())) << ScreenDump(run);
  auto loaded = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForRow(run, 2, kBlank21 + kTitle, 5000)) << ScreenDump(run);
  // Only a lower bound: the pause is just under a second from the end of loading.
  EXPECT_GE(std::chrono::steady_clock::now() - loaded, std::chrono::milliseconds(500)) << "the pause was cut short";
  ASSERT_TRUE(WaitForRow(run, 6, c.entry)) << ScreenDump(run);
  if (c.sigint) {
    ASSERT_TRUE(WaitForRow(run, 7, kKeyWait)) << ScreenDump(run);
    ASSERT_TRUE(HitKeyUntilExit(run));
  } else {
    SendKeys(run, "\x15" "252\r");
    ASSERT_TRUE(WaitForExit(run));
  }
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(
    Pause, WhileLoading,
    ::testing::Values(LoadingCase{"Digit", "7", false, kPrompt + "7"},
                      LoadingCase{"LoneEsc", "\x1b", false, kPromptTrimmed},
                      LoadingCase{"Sigint", "", true, kPrompt + "*Break*"},
                      LoadingCase{"DigitThenSigint", "4", true, kPrompt + "*Break*"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- answers -------------------------------------------------------------------------------

// Typed at the first question (row 6): the rows from 6 on, and where the cursor stands.
struct AnswerCase {
  const char* name;
  std::string keys;
  std::vector<std::string> rows;
  CursorPlace cursor;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, RowsUnderThePrompt) {
  const AnswerCase& a = GetParam();
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  SendKeys(run, a.keys);
  const int last = 6 + static_cast<int>(a.rows.size()) - 1;
  ASSERT_TRUE(WaitFor(run, [&] {
    CursorPlace at = Cursor(run);
    return RowText(run, last) == a.rows.back() && at.row == a.cursor.row &&
           at.column == a.cursor.column;
  })) << ScreenDump(run);
  for (size_t i = 0; i < a.rows.size(); ++i) EXPECT_EQ(RowText(run, 6 + static_cast<int>(i)), a.rows[i]);
  for (int r = last + 1; r <= 25; ++r) EXPECT_EQ(RowText(run, r), "") << "row " << r;
  for (int c = 1; c <= static_cast<int>(a.rows[2].size()); ++c)
    ASSERT_TRUE(IsLightGrey(CellAt(run, 8, c))) << "answers in colour 7, column " << c;
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
}

// The text without its trailing blanks.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The rows from the prompt on after an answer out of range.
std::vector<std::string> InvalidRows(const std::string& typed) {
  return {TrimRight(kPrompt + typed), "", kInvalid, "", kQuestion, kPromptTrimmed};
}

INSTANTIATE_TEST_SUITE_P(
    Question, Answers,
    ::testing::Values(
        AnswerCase{"Zero", "0\r", InvalidRows("0"), {11, 41}},
        AnswerCase{"EnterAlone", "\r", InvalidRows(""), {11, 41}},
        AnswerCase{"MinusOne", "-1\r", InvalidRows("-1"), {11, 41}},
        AnswerCase{"OneAboveQuit", "253\r", InvalidRows("253"), {11, 41}},
        AnswerCase{"LargestWhole", "2147483647\r", InvalidRows("2147483647"), {11, 41}},
        AnswerCase{"HexAboveQuit", "&HFD\r", InvalidRows("&HFD"), {11, 41}},
        AnswerCase{"NotANumber", "x\r", {kPrompt + "x", "", "Redo from start", kPromptTrimmed}, {9, 41}},
        AnswerCase{"TrailingLetter", "25x\r", {kPrompt + "25x", "", "Redo from start", kPromptTrimmed}, {9, 41}},
        AnswerCase{"TwoFields", "1,2\r", {kPrompt + "1,2", "", "Redo from start", kPromptTrimmed}, {9, 41}},
        AnswerCase{"BeyondWhole32",
                   "2147483648\r",
                   {kPrompt + "2147483648", "", "Overflow", "Redo from start", kPromptTrimmed},
                   {10, 41}},
        AnswerCase{"NoBreedKind", "30\r",
                   {kPrompt + "30", "", "Your Kind30     can't be bred.", "", kQuestion, kPromptTrimmed},
                   {11, 41}},
        AnswerCase{"LastNoBreedKind", "251\r",
                   {kPrompt + "251", "", "Your Kind251    can't be bred.", "", kQuestion, kPromptTrimmed},
                   {11, 41}},
        AnswerCase{"RefusedThenValid", "x\r0\r",
                   {kPrompt + "x", "", "Redo from start", kPrompt + "0", "", kInvalid, "", kQuestion,
                    kPromptTrimmed},
                   {14, 41}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Answers, ScrollingKeepsTheBottomRowAndTheTitleColour) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  // Each invalid answer takes five rows; the fourth brings the prompt past row 24, so the
  // region of rows 1 to 24 scrolls twice.
  SendKeys(run, "0\r0\r0\r0\r");
  ASSERT_TRUE(WaitFor(run, [&] {
    CursorPlace at = Cursor(run);
    return at.row == 24 && at.column == 41 && RowText(run, 24) == kPromptTrimmed &&
           RowText(run, 1) == kBlank21 + kFrame;
  })) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), "");
  EXPECT_EQ(RowText(run, 3), kQuestion);
  EXPECT_EQ(RowText(run, 4), kPrompt + "0");
  EXPECT_EQ(RowText(run, 21), kInvalid);
  EXPECT_EQ(RowText(run, 23), kQuestion);
  EXPECT_EQ(RowText(run, 25), "");
  EXPECT_EQ(CellAt(run, 1, 22).fg, 11) << "the title keeps its colour as it scrolls";
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// --- the normal end, break and the fatal report ---------------------------------------------

TEST(Ending, QuitEndsWithNothingMoreOnTheScreen) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(RowText(run, 6), kPrompt + "252");
  for (int r = 7; r <= 25; ++r) EXPECT_EQ(RowText(run, r), "") << "row " << r;
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle) << "the screen content stays";
  CursorPlace at = Cursor(run);
  EXPECT_EQ(at.row, 8);  // the entry's line end and the one under the answer
  EXPECT_EQ(at.column, 1);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// The cursor goes back to the terminal's own shape, as the user had it, not to a steady block:
// the last shape sent is DECSCUSR's default, after the last cnorm (xterm's cnorm sets the
// blink of its own).
TEST(Ending, TheCursorGetsTheTerminalsOwnShapeBack) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  SendKeys(run, "\x1b[2~");
  ASSERT_TRUE(WaitFor(run, [&] { return run.cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && !run.cursor_blink; }))
      << "the insert cursor is a steady block";
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  const size_t shape = run.output.rfind(" q");
  ASSERT_NE(shape, std::string::npos);
  EXPECT_EQ(run.output.substr(shape - 3, 5), "\x1b[0 q") << Printable(run.output.substr(shape - 3));
  EXPECT_GT(shape, run.output.rfind("\x1b[?25h")) << "the cnorm after the shape would set the blink";
  EXPECT_EQ(run.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_TRUE(run.cursor_blink) << "the terminal's default blinks";
  EXPECT_TRUE(TerminalGivenBack(run));
}

// A break: what is typed, how the break comes, and the row that then reads the answer.
struct BreakCase {
  const char* name;
  const char* term;
  std::string typed;   // typed and shown before the break
  std::string before;  // sent after it is shown (cursor moves)
  bool by_signal;      // SIGINT standing for Ctrl+Break, or the byte 3
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class Break : public ::testing::TestWithParam<BreakCase> {};

TEST_P(Break, WritesBreakAfterTheTextThenWaitsForAKey) {
  const BreakCase& b = GetParam();
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir, b.term)));
  SendKeys(run, b.typed);
  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + b.typed)) << ScreenDump(run);
  SendKeys(run, b.before);
  if (!b.before.empty()) {
    ASSERT_TRUE(WaitFor(run, [&] { return Cursor(run).column == 41; })) << ScreenDump(run);
  }
  if (b.by_signal) {
    SendSignal(run, SIGINT);
  } else {
    SendKeys(run, "\x03");
  }
  ASSERT_TRUE(WaitForRow(run, 7, kKeyWait)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPrompt + b.typed + "*Break*");
  EXPECT_FALSE(run.reaped) << "ended without waiting for a key";
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(RowText(run, 7), kKeyWait);
  EXPECT_EQ(Cursor(run).row, 8);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Break,
    ::testing::Values(BreakCase{"CtrlC", "xterm-256color", "12", "", false},
                      BreakCase{"CtrlCWithCursorAtStart", "xterm-256color", "12", "\x1b[D\x1b[D", false},
                      BreakCase{"CtrlCOnLinux", "linux", "12", "\x1b[1~", false},
                      BreakCase{"SigintAtPrompt", "xterm-256color", "12", "", true},
                      BreakCase{"SigintWithCursorAtStart", "screen", "12", "\x1b[1~", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Break, SigintDuringThePauseEndsTheFirstEntryAtOnce) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  SendSignal(run, SIGINT);
  ASSERT_TRUE(WaitForRow(run, 7, kKeyWait, 3000)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPrompt + "*Break*");
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(FatalReport, MissingDataFileReportsThenWaitsForAKey) {
  TempDir dir(false);
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRawMode(run));
  SendKeys(run, "z");  // typed before the key wait: dropped, does not end it
  ASSERT_TRUE(WaitForRow(run, 5, kKeyWait)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 1), kLoading);
  EXPECT_EQ(RowText(run, 2), "");
  EXPECT_TRUE(std::regex_match(RowText(run, 3), std::regex("File not found in module NESTMATE at address "
                                                           "[0-9A-F]{4}:[0-9A-F]{4}")))
      << RowText(run, 3);
  EXPECT_EQ(RowText(run, 4), "");
  EXPECT_FALSE(WaitForExit(run, 500)) << "a key typed before the wait ended it";
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_EQ(RowText(run, 5), kKeyWait);
  EXPECT_EQ(RowText(run, 6), "") << "the key is not shown";
  EXPECT_EQ(Cursor(run).row, 6);
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(FatalReport, ShortDataFileReportsInputPastEndOfFile) {
  TempDir dir;
  {
    // Drop the last name: the 251st name is due when the file ends.
    std::ifstream in(dir.path + "/nestmate.dat", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    text.erase(text.rfind("Kind251\r\n"));
    std::ofstream(dir.path + "/nestmate.dat", std::ios::binary | std::ios::trunc) << text;
  }
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(WaitForRow(run, 5, kKeyWait)) << ScreenDump(run);
  EXPECT_TRUE(std::regex_match(RowText(run, 3), std::regex("Input past end of file in module NESTMATE at "
                                                           "address [0-9A-F]{4}:[0-9A-F]{4}")))
      << RowText(run, 3);
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// --- signals ---------------------------------------------------------------------------------

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsTheRunAndGivesTheTerminalBack) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  SendKeys(run, "12\x1b[2~");  // insert mode: the cursor shape differs from the terminal's own
  ASSERT_TRUE(WaitFor(run, [&] { return run.cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && RowText(run, 6) == kPrompt + "12"; }))
      << ScreenDump(run);
  SendSignal(run, GetParam());
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_TRUE(ExitCode(run) >= 0 || EndSignal(run) == GetParam())
      << "status " << ExitCode(run) << ", signal " << EndSignal(run);
  EXPECT_EQ(RowText(run, 6), kPrompt + "12") << "the screen content stays";
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// --- the shell's prompt after the tool -------------------------------------------------------

// An end, and which standard stream is redirected to a file for it.
struct PromptCase {
  const char* name;
  bool output_to_file;
  std::function<void(PtyRun&)> end;  // from the prompt, with "12" typed
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class ShellPrompt : public ::testing::TestWithParam<PromptCase> {};

// However the run ends, the shell's prompt after it starts on a line of its own: the tool
// leaves the terminal's cursor in the first column. Redirected standard output gets nothing
// for it (its bytes are those of the other tests here).
TEST_P(ShellPrompt, StartsOnALineOfItsOwn) {
  const PromptCase& c = GetParam();
  TempDir dir;
  StartOptions options = In(dir);
  if (c.output_to_file) options.stdout_path = dir.path + "/log";
  PtyRun run;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  if (c.output_to_file) {
    SendKeys(run, "12");  // ends the pause, and stays typed
    ASSERT_TRUE(WaitForRow(run, 1, "12", 3000)) << ScreenDump(run);
  } else {
    ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
    SendKeys(run, "12");
    ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "12", 3000)) << ScreenDump(run);
  }
  c.end(run);
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(Cursor(run).column, 1) << ScreenDump(run);
  EXPECT_TRUE(TerminalGivenBack(run));
}

void Quit(PtyRun& run) { SendKeys(run, "\x15" "252\r"); }  // Ctrl+U empties the entry first
void BreakAndKey(PtyRun& run) {
  SendKeys(run, "\x03");
  HitKeyUntilExit(run);
}
void Terminate(PtyRun& run) { SendSignal(run, SIGTERM); }

INSTANTIATE_TEST_SUITE_P(
    Ends, ShellPrompt,
    ::testing::Values(PromptCase{"Quit", false, Quit}, PromptCase{"Break", false, BreakAndKey},
                      PromptCase{"Sigterm", false, Terminate}, PromptCase{"QuitOutputToAFile", true, Quit},
                      PromptCase{"BreakOutputToAFile", true, [](PtyRun& run) { SendKeys(run, "\x03"); }},
                      PromptCase{"SigtermOutputToAFile", true, Terminate}),
    [](const auto& info) { return std::string(info.param.name); });

// A fatal report without a key wait (the entry's input ended before its Enter) leaves the
// cursor under the report.
TEST(ShellPrompt, StartsOnALineOfItsOwnAfterAFatalReport) {
  TempDir dir;
  std::ofstream(dir.path + "/answers", std::ios::binary) << "25";
  PtyRun run;
  StartOptions options = In(dir);
  options.stdin_path = dir.path + "/answers";
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run, 5000)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_EQ(Cursor(run).column, 1) << ScreenDump(run);
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(Resize, TheRunGoesOnAfterASizeChange) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  winsize bigger{};
  bigger.ws_row = 30;
  bigger.ws_col = 100;
  ioctl(run.master, TIOCSWINSZ, &bigger);
  vterm_set_size(run.vt, 30, 100);
  run.rows = 30;
  run.columns = 100;
  SendSignal(run, SIGWINCH);
  SendKeys(run, "0\r");
  ASSERT_TRUE(WaitForRow(run, 8, kInvalid)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// --- unusual terminals -----------------------------------------------------------------------

// The layout needs 80 columns: on a 40-column terminal the title lines do not fit beside
// column 22 and start rows of their own, and the partner list cannot place its fourth entry.
TEST(NarrowTerminal, PartnerListEndsWithIllegalFunctionCall) {
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir);
  options.columns = 40;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading.substr(0, 31))) << ScreenDump(run);
  SendKeys(run, "1");
  ASSERT_TRUE(WaitForRow(run, 11, "1", 3000)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 1), "");
  EXPECT_EQ(RowText(run, 2), kFrame);
  EXPECT_EQ(RowText(run, 4), kTitle);
  EXPECT_EQ(RowText(run, 10), kPromptTrimmed);
  SendKeys(run, "\r");
  int report = WaitForAnyRow(run, kKeyWait);
  ASSERT_GT(report, 0) << ScreenDump(run);
  EXPECT_EQ(RowText(run, report - 3), "Illegal function call in module NESTMATE") << ScreenDump(run);
  EXPECT_TRUE(std::regex_match(RowText(run, report - 2), std::regex(" at address [0-9A-F]{4}:[0-9A-F]{4}")));
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_TRUE(TerminalGivenBack(run));
}

struct FallbackCase {
  const char* name;
  std::string term;  // empty: TERM unset
  bool zero_size;
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, StillAWorkingTool) {
  const FallbackCase& f = GetParam();
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir, f.term);
  options.zero_size = f.zero_size;
  ASSERT_TRUE(StartAtPrompt(run, options));
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  SendKeys(run, "0\r");
  ASSERT_TRUE(WaitForRow(run, 8, kInvalid)) << ScreenDump(run);
  EXPECT_EQ(Cursor(run).row, 11);
  EXPECT_EQ(Cursor(run).column, 41);
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Fallback,
                         ::testing::Values(FallbackCase{"Unset", "", false},
                                           FallbackCase{"Unknown", "no-such-terminal", false},
                                           FallbackCase{"ZeroSize", "xterm-256color", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What redirected standard output gets from the start to the second prompt, after the
// entry 0; the entry 252 then adds "252" and two line ends.
std::string OutputUpToTheSecondPrompt() {
  const std::string title = kBlank21 + kFrame + "\r\n" + kBlank21 + kTitle + "\r\n" + kBlank21 + kFrame + "\r\n";
  return kLoading + "\r\n" + title + "\r\n" + kQuestion + "\r\n" + kPrompt + "0\r\n\r\n" + kInvalid + "\r\n\r\n" +
         kQuestion + "\r\n" + kPrompt;
}

// Makes a FIFO at `path` whose writer has sent "2" and keeps it open without a word more;
// returns the writer, to be closed after the run.
int SilentWriter(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);  // read-write: opens without a reader
  EXPECT_GE(writer, 0);
  EXPECT_EQ(write(writer, "2", 1), 1);
  return writer;
}

// A terminal whose description cannot place the cursor (dumb; an editor's shell buffer, which
// sets TERM=dumb) gets the screen's text as lines, exactly the bytes that redirected output
// gets, with the typed text as it was typed: no escape sequence, no question; the keys come
// from it as ever, and editing shows by carriage returns.
TEST(DumbTerminal, GetsTheScreensTextAsLines) {
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir, "dumb");
  options.environment = {"INSIDE_EMACS=29.1,comint"};
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  SendKeys(run, "0");  // ends the pause, and stays typed
  ASSERT_TRUE(WaitForRow(run, 7, kPrompt + "0", 3000)) << ScreenDump(run);
  SendKeys(run, "\r2529");
  ASSERT_TRUE(WaitForRow(run, 12, kPrompt + "2529")) << ScreenDump(run);
  SendKeys(run, "\b");  // Ctrl+H deletes the 9
  ASSERT_TRUE(WaitForRow(run, 12, kPrompt + "252")) << ScreenDump(run);
  EXPECT_EQ(Cursor(run).column, 44);
  SendKeys(run, "\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << Printable(run.output);
  // As redirected output has them, but for the editing on the line of the entry.
  const std::string head = OutputUpToTheSecondPrompt();
  ASSERT_EQ(run.output.substr(0, head.size()), head) << Printable(run.output);
  const std::string tail = "\r" + kPrompt + "252\r\n\r\n";  // the line again after the Backspace
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << Printable(run.output.substr(head.size()));
  EXPECT_EQ(RowText(run, 2), kBlank21 + kFrame);
  EXPECT_EQ(RowText(run, 9), kInvalid);
  EXPECT_EQ(Cursor(run).row, 14);
  EXPECT_EQ(Cursor(run).column, 1);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// --- redirected standard input or output with a terminal as the console ---------------------

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(Redirected, OutputToAFileWhileKeysComeFromTheTerminal) {
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir);
  options.stdout_path = dir.path + "/log";
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  SendKeys(run, "0");  // ends the pause, stays typed
  ASSERT_TRUE(WaitForRow(run, 1, "0", 3000)) << ScreenDump(run);
  SendKeys(run, "\r252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(ReadFile(options.stdout_path), OutputUpToTheSecondPrompt() + "252\r\n\r\n");
  // The terminal shows only what was typed, each entry with its line end.
  EXPECT_EQ(RowText(run, 1), "0") << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), "252");
  EXPECT_EQ(RowText(run, 3), "");
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(Redirected, BreakWithOutputToAFileHasNoKeyWait) {
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir);
  options.stdout_path = dir.path + "/log";
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  SendKeys(run, "12\x03");
  ASSERT_TRUE(WaitForExit(run, 3000)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  std::string log = ReadFile(options.stdout_path);
  EXPECT_EQ(log.substr(log.size() - kPrompt.size() - 7), kPrompt + "*Break*");
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Standard output that refuses the bytes ends the run as a failure, and the terminal is given
// back before the one line on standard error (the terminal here) tells why.
TEST(Redirected, OutputRefusedEndsTheRunWithTheTerminalGivenBack) {
  TempDir dir;
  PtyRun run;
  StartOptions options = In(dir);
  options.stdout_path = "/dev/full";
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run, 5000)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_GT(WaitForAnyRow(run, "nestmate: write error on standard output: No space left on device", 0), 0)
      << ScreenDump(run);
  // After the give-back, whose last part shows the cursor again.
  EXPECT_GT(run.output.find("nestmate: write error"), run.output.rfind("\x1b[?25h")) << Printable(run.output);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Runs the tool in `dir` to its end with standard input from a file holding `input`.
::testing::AssertionResult RunOnInputFile(PtyRun& run, const TempDir& dir, const std::string& input) {
  std::ofstream(dir.path + "/answers", std::ios::binary) << input;
  StartOptions options = In(dir);
  options.stdin_path = dir.path + "/answers";
  if (!StartTool(run, options)) return ::testing::AssertionFailure() << "not started";
  // The pause runs its full length.
  if (!WaitForExit(run, 5000)) return ::testing::AssertionFailure() << "no end\n" << ScreenDump(run);
  return ::testing::AssertionSuccess();
}

TEST(Redirected, InputFromAFileShowsOnTheTerminal) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(RunOnInputFile(run, dir, "0\r\n252\r\n"));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  EXPECT_EQ(RowText(run, 6), kPrompt + "0");
  EXPECT_EQ(RowText(run, 8), kInvalid);
  EXPECT_EQ(RowText(run, 11), kPrompt + "252");
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(Redirected, InputEndingBeforeEnterReportsWithoutKeyWait) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(RunOnInputFile(run, dir, "25"));
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_EQ(RowText(run, 6), kPrompt + "25");
  EXPECT_TRUE(std::regex_match(RowText(run, 7), std::regex("Input past end of file in module NESTMATE at "
                                                           "address [0-9A-F]{4}:[0-9A-F]{4}")))
      << ScreenDump(run);
  EXPECT_EQ(WaitForAnyRow(run, kKeyWait, 0), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Input with Unix line ends never ends an entry: the PC's report on the screen, and one line
// of ours on standard error (the terminal here) once the terminal is given back.
TEST(Redirected, InputWithLineFeedsOnlyGetsAHintAfterTheGiveBack) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(RunOnInputFile(run, dir, "25\n252\n"));
  EXPECT_EQ(ExitCode(run), 255);
  EXPECT_EQ(RowText(run, 6), kPrompt + "25252");
  EXPECT_EQ(RowText(run, 7).rfind("Input past end of file in module NESTMATE", 0), 0u) << ScreenDump(run);
  const std::string hint = "nestmate: the input has line feeds but no carriage return; each entry ends with a "
                           "carriage return (\\r)";
  EXPECT_GT(run.output.find(hint), run.output.rfind("\x1b[?25h")) << Printable(run.output);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Standard input and output both redirected, at a terminal: the tool is a filter, and the
// terminal is not its console: nothing is written there, its settings are never touched, the
// bytes out are exactly those of a run without any terminal.
TEST(BothRedirected, TheTerminalIsLeftAlone) {
  TempDir dir;
  std::ofstream(dir.path + "/answers", std::ios::binary) << "0\r\n252\r\n";
  PtyRun run;
  StartOptions options = In(dir);
  options.stdin_path = dir.path + "/answers";
  options.stdout_path = dir.path + "/log";
  ASSERT_TRUE(StartTool(run, options));
  bool raw_seen = false;
  ASSERT_TRUE(WaitFor(run, [&] {
    raw_seen |= InRawMode(CurrentSettings(run));
    return run.reaped;
  })) << ScreenDump(run);
  EXPECT_FALSE(raw_seen);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.output, "") << Printable(run.output);
  EXPECT_EQ(ReadFile(options.stdout_path), OutputUpToTheSecondPrompt() + "252\r\n\r\n");
  EXPECT_TRUE(TerminalGivenBack(run));
}

// A SIGINT is still the break; with NESTMATE_CONSOLE=tty the terminal is the console all
// the same, taken (raw) while the run waits on its input, and given back.
class BothRedirectedBreak : public ::testing::TestWithParam<bool> {};

TEST_P(BothRedirectedBreak, ASigintEndsTheRun) {
  const bool terminal_asked_for = GetParam();
  TempDir dir;
  const std::string fifo = dir.path + "/answers";
  const int writer = SilentWriter(fifo);
  PtyRun run;
  StartOptions options = In(dir);
  options.stdin_path = fifo;
  options.stdout_path = dir.path + "/log";
  if (terminal_asked_for) options.environment = {"NESTMATE_CONSOLE=tty"};
  ASSERT_TRUE(StartTool(run, options));
  // Standard output is flushed before the wait on the FIFO; the digit taken is not shown.
  const bool waiting = WaitFor(run, [&] {
    const std::string log = ReadFile(options.stdout_path);
    return log.size() >= kPrompt.size() && log.compare(log.size() - kPrompt.size(), std::string::npos, kPrompt) == 0;
  });
  EXPECT_EQ(InRawMode(CurrentSettings(run)), terminal_asked_for);
  SendSignal(run, SIGINT);
  const bool ended = WaitForExit(run, 3000);
  close(writer);
  ASSERT_TRUE(waiting) << ReadFile(options.stdout_path);
  ASSERT_TRUE(ended) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  const std::string log = ReadFile(options.stdout_path);
  EXPECT_EQ(log.substr(log.size() - kPrompt.size() - 7), kPrompt + "*Break*");
  EXPECT_EQ(run.output.empty(), !terminal_asked_for) << Printable(run.output);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Consoles, BothRedirectedBreak, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "TerminalAskedFor" : "NoConsole"); });

// Standard input from a FIFO whose writer sent a digit and keeps it open without a word more:
// the entry waits on it, and a break (SIGINT, or Ctrl+C typed on the terminal) still ends
// the run at once, without a key wait since the input is not the console.
class RedirectedBreak : public ::testing::TestWithParam<bool> {};

TEST_P(RedirectedBreak, EndsAnEntryWaitingOnASilentWriter) {
  const bool by_signal = GetParam();
  TempDir dir;
  const std::string fifo = dir.path + "/answers";
  const int writer = SilentWriter(fifo);
  PtyRun run;
  StartOptions options = In(dir);
  options.stdin_path = fifo;
  ASSERT_TRUE(StartTool(run, options));
  bool shown = WaitForRow(run, 6, kPrompt + "2");
  if (by_signal) {
    SendSignal(run, SIGINT);
  } else {
    SendKeys(run, "\x03");
  }
  bool ended = WaitForExit(run, 3000);
  close(writer);
  ASSERT_TRUE(shown) << ScreenDump(run);
  ASSERT_TRUE(ended) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(RowText(run, 6), kPrompt + "2*Break*");
  EXPECT_EQ(WaitForAnyRow(run, kKeyWait, 0), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Breaks, RedirectedBreak, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Sigint" : "CtrlCTyped"); });

}  // namespace
}  // namespace e2e
