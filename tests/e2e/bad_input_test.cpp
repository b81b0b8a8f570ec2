// bad_input_test.cpp: hostile input on a terminal: every byte value at a prompt, unknown and
// broken escape sequences, a flood of keys, and the terminal closed under the tool. The tool
// must neither crash nor hang, must never send a typed byte as a control, and must give the
// terminal back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kKeyWait = "Hit any key to return to system";

// Options for a run in `dir` on terminal type `term`.
StartOptions In(const TempDir& dir, const std::string& term = "xterm-256color") {
  StartOptions options;
  options.working_dir = dir.path;
  options.term = term;
  return options;
}

// Every cell shows a glyph or nothing: no control character reached the screen as such.
::testing::AssertionResult OnlyGlyphsOnScreen(const PtyRun& run) {
  for (int r = 1; r <= run.rows; ++r) {
    for (int c = 1; c <= run.columns; ++c) {
      uint32_t ch = CellAt(run, r, c).ch;
      if (ch != 0 && (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)))
        return ::testing::AssertionFailure() << "code " << ch << " at " << r << "," << c << "\n"
                                             << ScreenDump(run);
    }
  }
  return ::testing::AssertionSuccess();
}

// The stream from `offset` on is well-formed UTF-8 text and drawing sequences only.
::testing::AssertionResult CleanOutput(const PtyRun& run, size_t offset) {
  std::vector<std::string> foreign = ForeignSequences(run, offset);
  if (run.scan.utf8_errors || run.scan.c1_codes || !foreign.empty() || !run.unrecognised.empty())
    return ::testing::AssertionFailure()
           << run.scan.utf8_errors << " malformed UTF-8, " << run.scan.c1_codes << " C1 codes, foreign "
           << ::testing::PrintToString(foreign) << ", unknown to the terminal "
           << ::testing::PrintToString(run.unrecognised);
  return ::testing::AssertionSuccess();
}

// Empties the entry and waits for the prompt on `row` with the cursor after it.
bool EmptyEntryOn(PtyRun& run, int row) {
  SendKeys(run, "\x15");
  return WaitFor(run, [&] {
    CursorPlace at = Cursor(run);
    return RowText(run, row) == kPromptTrimmed && at.row == row && at.column == 41;
  });
}

class EveryByte : public ::testing::TestWithParam<const char*> {};

// All bytes but the break (3) in one burst: the Enter among them ends one entry, and the
// rest fills the next.
TEST_P(EveryByte, InOneBurstAtAPrompt) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir, GetParam())));
  const size_t from = run.output.size();
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 3) all += static_cast<char>(b);
  SendKeys(run, all);
  // The first entry's answer moves the prompt down; wherever it is, Ctrl+U empties it.
  SendKeys(run, "\x15");
  ASSERT_TRUE(WaitFor(run, [&] {
    CursorPlace at = Cursor(run);
    return at.row > 6 && at.column == 41 && RowText(run, at.row) == kPromptTrimmed &&
           RowText(run, at.row + 1).empty();
  })) << ScreenDump(run);
  EXPECT_TRUE(OnlyGlyphsOnScreen(run));
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(CleanOutput(run, from));
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Each byte but the break and Enter as a key of its own (a lone Esc given time to count
// as Esc), so no two bytes form a sequence.
TEST_P(EveryByte, OneKeyAtATime) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir, GetParam())));
  const size_t from = run.output.size();
  for (int b = 0; b < 256; ++b) {
    if (b == 3 || b == 13) continue;
    SendKeys(run, std::string(1, static_cast<char>(b)));
    Pump(run, b == 27 ? 80 : 2);
  }
  ASSERT_TRUE(EmptyEntryOn(run, 6)) << ScreenDump(run);
  EXPECT_TRUE(OnlyGlyphsOnScreen(run));
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(CleanOutput(run, from));
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryByte, ::testing::Values("xterm-256color", "linux"),
                         [](const auto& info) {
                           return std::string(info.param) == "linux" ? "linux" : "xterm_256color";
                         });

// Bytes no key of the editor sends; what the entry holds after them (when that is fixed),
// and the beeps they sound. Every case must leave the entry working.
struct ForeignKeyCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> text;  // nullopt: only that the entry goes on working
  int beeps;                        // -1: not looked at
};
void PrintTo(const ForeignKeyCase& c, std::ostream* os) { *os << c.name; }

class ForeignKeys : public ::testing::TestWithParam<ForeignKeyCase> {};

TEST_P(ForeignKeys, BeepOrTypeButNeverStopTheEntry) {
  const ForeignKeyCase& k = GetParam();
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  const size_t from = run.output.size();
  int bells = run.bells;
  SendKeys(run, k.bytes);
  if (k.text) {
    const std::string row = kPromptTrimmed + (k.text->empty() ? "" : " " + *k.text);
    ASSERT_TRUE(WaitFor(run, [&] {
      return RowText(run, 6) == row && (k.beeps < 0 || run.bells - bells >= k.beeps);
    })) << "beeps " << run.bells - bells << "\n" << ScreenDump(run);
    // No beep yet proves nothing for a sequence that should not beep at all: that is looked
    // at once the next key has shown, below.
    if (k.beeps > 0) {
      EXPECT_EQ(run.bells - bells, k.beeps);
    }
  } else {
    // A broken sequence may hold the decoder for its Esc wait; a beep or a change shows
    // that it is done.
    WaitFor(run, [&] { return run.bells > bells || RowText(run, 6) != kPromptTrimmed; }, 300);
  }
  ASSERT_TRUE(EmptyEntryOn(run, 6)) << ScreenDump(run);
  SendKeys(run, "7");
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed + " 7")) << ScreenDump(run);
  if (k.beeps == 0) {
    EXPECT_EQ(run.bells - bells, 0);
  }
  SendKeys(run, "\x15" "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(CleanOutput(run, from));
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ForeignKeys,
    ::testing::Values(
        ForeignKeyCase{"UnknownTildeKey", "\x1b[99~", "", 1},
        ForeignKeyCase{"UnknownModifier", "\x1b[1;9A", "", 1},
        ForeignKeyCase{"UnknownSs3Key", "\x1bOz", "", 1},
        ForeignKeyCase{"FocusReport", "\x1b[I", "", 0},
        ForeignKeyCase{"SgrMouseReport", "\x1b[<0;10;5M", "", 0},
        ForeignKeyCase{"CursorPositionReport", "\x1b[12;40R", "", 0},
        ForeignKeyCase{"DeviceAttributesReply", "\x1b[?62;22c", "", 0},
        ForeignKeyCase{"HugeParameter", "\x1b[" + std::string(300, '9') + "A", "", 1},
        ForeignKeyCase{"ManySeparators", "\x1b[" + std::string(200, ';') + "~", "", 1},
        ForeignKeyCase{"BracketedPasteTypesItsText", "\x1b[200~12\x1b[201~", "12", 2},
        ForeignKeyCase{"Utf8LettersTypeTheirGlyphs", "\xc3\xa9\xc3\xbc\xc2\xa3\xe2\x94\x80", "\u00e9\u00fc\u00a3\u2500", 0},
        ForeignKeyCase{"CharacterOutsideTheCodePageBeeps", "\xe2\x82\xac", "", 1},
        ForeignKeyCase{"IncompleteCsi", "\x1b[", std::nullopt, -1},
        ForeignKeyCase{"IncompleteWithParameters", "\x1b[1;5", std::nullopt, -1},
        ForeignKeyCase{"IncompleteSs3", "\x1bO", std::nullopt, -1},
        ForeignKeyCase{"EscapesInARow", "\x1b\x1b\x1b", std::nullopt, -1},
        ForeignKeyCase{"OscString", "\x1b]11;rgb:0000/0000/0000\x1b\\", std::nullopt, -1},
        ForeignKeyCase{"DcsString", "\x1bP1$r0m\x1b\\", std::nullopt, -1},
        ForeignKeyCase{"X10MouseReport", "\x1b[M !!", std::nullopt, -1},
        ForeignKeyCase{"RawC1Csi", "\x9b" "A", std::nullopt, -1},
        ForeignKeyCase{"LoneUtf8Lead", "\xc3", std::nullopt, -1},
        ForeignKeyCase{"TruncatedUtf8", "\xe2\x82", std::nullopt, -1},
        ForeignKeyCase{"OverlongUtf8", "\xc0\xaf\xe0\x80\xaf", std::nullopt, -1},
        // A terminal not in UTF-8 (Latin-1): a byte that is no UTF-8 where it stands is one
        // key, its code page 437 glyph, and the keys right behind it in the same read are keys
        // of their own, also where the byte could begin a UTF-8 character.
        ForeignKeyCase{"Latin1LettersAreOneKeyEach", "\xe9" "25\xe8\xe0" "7", "\u0398" "25\u03a6\u03b1" "7", 0},
        // (The last one is typed, and Left goes back over it, so that 9 takes its place.)
        ForeignKeyCase{"Latin1LeadsBeforeKeys", "\xc3" "a\xe9\xb1" "2\xf0" "5\xf4\x1b[D" "9",
                       "\u251c" "a\u0398\u2592" "2\u2261" "59", 0},
        // Once the questions are answered, a C1 code is a typed code page character as well.
        ForeignKeyCase{"C1CodesTypeTheirGlyphs", "\x9b" "2\x9d\x90\x9c", "\u00a2" "2\u00a5\u00c9\u00a3", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flood, ThousandsOfKeysAtOnce) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, In(dir)));
  const size_t from = run.output.size();
  std::string flood;
  for (int i = 0; i < 300; ++i) flood += "0\r";  // 300 answers, the screen scrolling
  for (int i = 0; i < 3000; ++i) flood += "1234567890\x7f\x08\x1b[D\x1b[C\x1b[2~x";  // past the limit, beeping
  flood += "\x15" "x\r";
  SendKeys(run, flood);
  // The last entry is refused, so its prompt ends on row 24 after the region scrolled.
  ASSERT_TRUE(WaitFor(run, [&] {
    return RowText(run, 23) == "Redo from start" && RowText(run, 24) == kPromptTrimmed;
  }, 60000)) << ScreenDump(run);
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(OnlyGlyphsOnScreen(run));
  EXPECT_TRUE(CleanOutput(run, from));
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Where the tool is when the terminal goes away.
struct CloseCase {
  const char* name;
  std::function<bool(PtyRun&)> bring;  // brings the tool there; false on failure
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class TerminalClosed : public ::testing::TestWithParam<CloseCase> {};

TEST_P(TerminalClosed, TheToolEndsWithoutCrashing) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, In(dir)));
  ASSERT_TRUE(GetParam().bring(run)) << ScreenDump(run);
  ClosePty(run);
  ASSERT_TRUE(WaitForExit(run, 5000)) << "the tool did not end after its terminal closed";
  int sig = EndSignal(run);
  EXPECT_TRUE(sig == 0 || sig == SIGHUP || sig == SIGTERM || sig == SIGPIPE)
      << "ended by signal " << sig << " (" << sigabbrev_np(sig) << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TerminalClosed,
    ::testing::Values(
        CloseCase{"DuringThePause",
                  [](PtyRun& run) { return WaitForRawMode(run) && WaitForRow(run, 1, "Loading program, please wait..."); }},
        CloseCase{"AtThePrompt",
                  [](PtyRun& run) {
                    if (!WaitForRawMode(run) || !WaitForRow(run, 1, "Loading program, please wait..."))
                      return false;
                    SendKeys(run, "\x0b");
                    return WaitForRow(run, 6, kPromptTrimmed, 3000);
                  }},
        CloseCase{"InTheKeyWait",
                  [](PtyRun& run) {
                    if (!WaitForRawMode(run)) return false;
                    SendKeys(run, "1\x03");
                    return WaitForRow(run, 7, kKeyWait, 3000);
                  }},
        CloseCase{"WhileDrawingAFlood",
                  [](PtyRun& run) {
                    if (!WaitForRawMode(run)) return false;
                    std::string flood;
                    for (int i = 0; i < 2000; ++i) flood += "0\r";
                    // Without reading the output: the tool blocks writing to a full terminal.
                    ssize_t n = write(run.master, flood.data(), flood.size());
                    return n > 0;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
