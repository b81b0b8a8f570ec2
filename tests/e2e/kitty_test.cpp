// kitty_test.cpp: the tool on a terminal that speaks the extended keyboard protocol. The test
// plays that terminal's part in the question: the flags are pushed only after a positive
// answer, popped at every kind of end, the answers never count as keys, and the protocol's
// key events drive the pause and the line editor.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_support.h"
#include "trace_support.h"

namespace e2e {
namespace {

const std::string kQuery = "\x1b[?u\x1b[c";
const std::string kPush = "\x1b[>29u";
const std::string kPop = "\x1b[<u";
const std::string kLoading = "Loading program, please wait...";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kKeyWait = "Hit any key to return to system";
// What a terminal that speaks the protocol answers, and one that does not.
const std::string kSpeaksIt = "\x1b[?0u\x1b[?62;22c";
const std::string kDoesNot = "\x1b[?62;22c";
const std::string kLoneShift = "\x1b[57441;2u";

StartOptions InShippedData() {
  StartOptions options;
  options.working_dir = NESTMATE_SOURCE_DIR "/data";
  return options;
}

// Text typed as the protocol sends it with every key as an escape code.
std::string Typed(std::string_view text) {
  std::string out;
  for (char ch : text) out += "\x1b[" + std::to_string(static_cast<unsigned char>(ch)) + "u";
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Pushed(PtyRun& run) {
  return WaitFor(run, [&] { return run.output.find(kPush) != std::string::npos; });
}

// Ends the pause with lone Shift presses (a key sent while the file still loads does not
// end it) and waits for the first question.
bool ShiftToPrompt(PtyRun& run) {
  for (int tries = 0; tries < 20; ++tries) {
    SendKeys(run, kLoneShift);
    if (WaitForRow(run, 6, kPromptTrimmed, 150)) return true;
  }
  return false;
}

// Types a key (x as the protocol sends it) every 100 ms until the tool ends.
bool HitProtocolKeyUntilExit(PtyRun& run) {
  for (int tries = 0; tries < 50; ++tries) {
    SendKeys(run, Typed("x"));
    if (WaitForExit(run, 100)) return true;
  }
  return false;
}

// --- the question and its answers ------------------------------------------------------------

struct AnswerCase {
  const char* name;
  std::string answers;
  bool pushed;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Pushed only after the protocol's own answer; either way the answers end no pause, type
// nothing and sound no beep.
TEST_P(Answers, PushOnlyAfterAPositiveAnswerAndAnswersAreNoKeys) {
  const AnswerCase& c = GetParam();
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), c.answers));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed, 5000)) << ScreenDump(run);
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(600))
      << "the answers ended the pause";
  EXPECT_EQ(RowText(run, 6), kPromptTrimmed) << "the answers typed something";
  EXPECT_EQ(run.bells, 0);
  size_t query = run.output.find(kQuery);
  size_t push = run.output.find(kPush);
  if (c.pushed) {
    ASSERT_NE(push, std::string::npos);
    EXPECT_GT(push, query);
  } else {
    EXPECT_EQ(push, std::string::npos);
  }
  SendKeys(run, c.pushed ? Typed("252\r") : "252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(Count(run.output, kPush), c.pushed ? 1u : 0u);
  EXPECT_EQ(Count(run.output, kPop), c.pushed ? 1u : 0u);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Answers,
                         ::testing::Values(AnswerCase{"SpeaksTheProtocol", kSpeaksIt, true},
                                           AnswerCase{"AttributesOnly", kDoesNot, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- every kind of end pops the flags ---------------------------------------------------------

struct EndCase {
  const char* name;
  bool with_data;
  std::function<void(PtyRun&)> end;  // brings the tool to its end from where it stands
  int exit_code;                     // -1: ended by SIGTERM
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Ends : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ends, EveryEndPopsTheFlags) {
  const EndCase& c = GetParam();
  TempDir dir(false);
  StartOptions options;
  options.working_dir = dir.path;
  if (c.with_data) std::filesystem::copy_file(NESTMATE_SOURCE_DIR "/data/nestmate.dat", dir.path + "/nestmate.dat");
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, options, kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  c.end(run);
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  if (c.exit_code >= 0) {
    EXPECT_EQ(ExitCode(run), c.exit_code);
  } else {
    EXPECT_TRUE(EndSignal(run) == SIGTERM || ExitCode(run) >= 0);
  }
  EXPECT_EQ(Count(run.output, kPush), 1u);
  EXPECT_GT(run.output.rfind(kPop), run.output.rfind(kPush)) << "not popped";
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Ends,
    ::testing::Values(
        EndCase{"Quit", true,
                [](PtyRun& run) {
                  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
                  SendKeys(run, Typed("252\r"));
                },
                0},
        EndCase{"CtrlPause", true,
                [](PtyRun& run) {
                  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
                  SendKeys(run, Typed("12"));
                  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "12")) << ScreenDump(run);
                  SendKeys(run, "\x1b[57362;5u");
                  ASSERT_TRUE(WaitForRow(run, 7, kKeyWait)) << ScreenDump(run);
                  EXPECT_EQ(RowText(run, 6), kPrompt + "12*Break*");
                  ASSERT_TRUE(HitProtocolKeyUntilExit(run)) << ScreenDump(run);
                },
                0},
        EndCase{"FatalReport", false,
                [](PtyRun& run) {
                  ASSERT_TRUE(WaitForRow(run, 5, kKeyWait)) << ScreenDump(run);
                  ASSERT_TRUE(HitProtocolKeyUntilExit(run)) << ScreenDump(run);
                },
                255},
        EndCase{"Sigterm", true,
                [](PtyRun& run) {
                  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
                  SendSignal(run, SIGTERM);
                },
                -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- every signal whose default action ends the process ---------------------------------------

// signal(7)'s Term and Core signals but SIGKILL, SIGINT (the break), SIGPIPE and SIGXFSZ (a
// write that fails instead), with the first and last real-time signal.
std::vector<int> EndingSignals() {
  return {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
          SIGPWR,  SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS,  SIGRTMIN,
          SIGRTMAX};
}

std::string SignalName(int sig) {
  if (sig == SIGRTMIN) return "RTMIN";
  if (sig == SIGRTMAX) return "RTMAX";
  return sigabbrev_np(sig);
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// Each ends the run as it would have ended it, with the terminal given back: its settings
// byte for byte, the cursor shown in the terminal's own shape (insert mode has it a block
// when the signal comes), the keyboard protocol's flags popped.
TEST_P(EndingSignal, EndsTheRunWithTheTerminalGivenBack) {
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
  SendKeys(run, Typed("12") + "\x1b[2~");
  ASSERT_TRUE(WaitFor(run, [&] {
    return run.cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && RowText(run, 6) == kPrompt + "12";
  })) << ScreenDump(run);
  EXPECT_TRUE(InRawMode(CurrentSettings(run)));
  SendSignal(run, GetParam());
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(EndSignal(run), GetParam()) << "status " << ExitCode(run);
  EXPECT_GT(run.output.rfind(kPop), run.output.rfind(kPush)) << "not popped";
  EXPECT_EQ(RowText(run, 6), kPrompt + "12") << "the screen content stays";
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(EndingSignals()),
                         [](const auto& info) { return SignalName(info.param); });

// One that was ignored when the tool started stays ignored: the run goes on, and ends as
// usual. A fault's signal cannot be ignored, so is not among them.
TEST(EndingSignal, OneIgnoredAtStartStaysIgnored) {
  const std::vector<int> ignored = {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN};
  StartOptions options = InShippedData();
  options.ignored_signals = ignored;
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, options, kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
  for (int sig : ignored) SendSignal(run, sig);
  // Handled, if at all, before the tool reads these keys.
  SendKeys(run, Typed("0\r"));
  ASSERT_TRUE(WaitForRow(run, 8, "Invalid number. Please try again.")) << ScreenDump(run);
  SendKeys(run, Typed("252\r"));
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// --- an end at the worst moment: right as a write that changed the terminal returns ------------

// Brings the traced tool, asked its question, to the write that sends `change`: the steps
// before it, each the keys that bring the next write.
struct WriteCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // keys, then what a write then sends
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class RightAfterTheWrite : public ::testing::TestWithParam<WriteCase> {};

// What a write has changed on the terminal is given back by a SIGTERM that comes as the write
// returns, before the tool records anything more: the flags pushed, the cursor's first shape
// (at the first prompt, after the pause), a shape changed, a character typed; and the normal
// end's give-back cut short after its bytes, before the settings are put back.
TEST_P(RightAfterTheWrite, ASigtermGivesBackWhatItChanged) {
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), ""));
  WriteTrace trace;
  if (!StartTracing(run, trace)) GTEST_SKIP() << "this system lets no process trace another: " << std::strerror(errno);
  for (const auto& [keys, sent] : GetParam().steps) {
    // A key that comes while the file still loads does not end the pause: sent again.
    bool came = false;
    for (int tries = 0; tries < 20 && !came && !run.reaped; ++tries) {
      SendKeys(run, keys);
      came = TraceUntilWritten(trace, sent, keys == kLoneShift ? 150 : 5000);
    }
    ASSERT_TRUE(came) << Printable(sent) << " never sent\n" << ScreenDump(run);
  }
  SignalAndLetGo(trace, SIGTERM);
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(EndSignal(run), SIGTERM);
  if (run.output.find(kPush) != std::string::npos) {
    EXPECT_GT(run.output.rfind(kPop), run.output.rfind(kPush)) << "not popped";
  }
  EXPECT_TRUE(TerminalGivenBack(run));
}

const std::pair<std::string, std::string> kPushed{kSpeaksIt, kPush};
const std::pair<std::string, std::string> kAtPrompt{kLoneShift, "\x1b[4 q"};
INSTANTIATE_TEST_SUITE_P(
    Changes, RightAfterTheWrite,
    ::testing::Values(WriteCase{"FlagsPushed", {kPushed}},
                      WriteCase{"FirstCursorShape", {kPushed, kAtPrompt}},
                      WriteCase{"InsertCursor", {kPushed, kAtPrompt, {"\x1b[2~", "\x1b[2 q"}}},
                      WriteCase{"TypedText", {kPushed, kAtPrompt, {Typed("7"), "7"}}},
                      WriteCase{"TheGiveBackItself", {kPushed, kAtPrompt, {Typed("252\r"), kPop}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the protocol's keys in the pause and the editor ---------------------------------------------

// A lone Shift ends the pause at once and types nothing.
TEST(ProtocolKeys, ALoneShiftEndsThePause) {
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);  // pushed as the pause takes its first look
  auto sent = std::chrono::steady_clock::now();
  SendKeys(run, kLoneShift);
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed, 5000)) << ScreenDump(run);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(600))
      << "the pause ran its full length";
  EXPECT_EQ(RowText(run, 6), kPromptTrimmed);
  EXPECT_EQ(run.bells, 0);
  SendKeys(run, Typed("252\r"));
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_TRUE(TerminalGivenBack(run));
}

// Keys as the protocol sends them, what the entry then holds, where its cursor stands, and
// the beeps.
struct Step {
  std::string keys;
  std::string text;  // the entry after the keys (UTF-8)
  int cursor;        // in the entry, from 0
  int beeps;
};

TEST(ProtocolKeys, KeyEventsDriveTheEditor) {
  const std::vector<std::pair<const char*, Step>> steps = {
      {"digits", {Typed("25"), "25", 2, 0}},
      {"Ctrl+Enter does nothing", {"\x1b[13;5u", "25", 2, 0}},
      {"Ctrl+Backspace types code 127", {"\x1b[127;5u", "25\u2302", 3, 0}},
      {"Backspace deletes it", {"\x1b[127u", "25", 2, 0}},
      {"Shift+a types A by its text", {"\x1b[97:65;2;65u", "25A", 3, 0}},
      {"a release types nothing", {"\x1b[98;1:3u", "25A", 3, 0}},
      {"a non-ASCII character by its text", {"\x1b[233;;233u", "25A\u00e9", 4, 0}},
      {"Ctrl+Left", {"\x1b[1;5D", "25A\u00e9", 0, 0}},
      {"End on the keypad without Num Lock", {"\x1b[57424u", "25A\u00e9", 4, 0}},
      {"Up beeps, F1 does nothing", {"\x1b[A\x1b[P", "25A\u00e9", 4, 1}},
      {"a modifier alone types nothing", {kLoneShift + "\x1b[57442;5u", "25A\u00e9", 4, 0}},
      {"Ctrl+U empties the entry", {"\x1b[117;5u", "", 0, 0}},
  };
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
  for (const auto& [name, s] : steps) {
    SCOPED_TRACE(name);
    int bells = run.bells;
    SendKeys(run, s.keys);
    const std::string row = s.text.empty() ? kPromptTrimmed : kPrompt + s.text;
    ASSERT_TRUE(WaitFor(run, [&] {
      return RowText(run, 6) == row && run.cursor_visible && Cursor(run).column == 41 + s.cursor &&
             run.bells - bells >= s.beeps;
    })) << "beeps " << run.bells - bells << "\n" << ScreenDump(run);
    Pump(run, 30);  // a beep still due would show now
    EXPECT_EQ(run.bells - bells, s.beeps);
  }
  SendKeys(run, "\x1b[117;5u" + Typed("252\r"));
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// The pause key pressed during the pause after loading ends that pause (as any key does),
// and holds the first entry until one more key, which is dropped; Shift does not end it.
struct PauseKeyCase {
  const char* name;
  std::string key;
};
void PrintTo(const PauseKeyCase& c, std::ostream* os) { *os << c.name; }

class PauseKey : public ::testing::TestWithParam<PauseKeyCase> {};

TEST_P(PauseKey, HoldsTheFirstEntryUntilOneMoreKey) {
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  SendKeys(run, GetParam().key);
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed, 3000)) << ScreenDump(run);
  SendKeys(run, kLoneShift + "\x1b[57442;5u");  // Shift, Ctrl: the pause goes on
  SendKeys(run, Typed("1"));                     // ends it, and is dropped
  SendKeys(run, Typed("7"));
  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "7")) << ScreenDump(run);
  EXPECT_EQ(run.bells, 0);
  SendKeys(run, "\x1b[117;5u" + Typed("252\r"));
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

// The pause key pressed while the entry already waits holds it the same way: the next key
// ends the pause and is dropped, the one after it is typed.
TEST_P(PauseKey, HoldsAWaitingEntryUntilOneMoreKey) {
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, InShippedData(), kSpeaksIt));
  ASSERT_TRUE(Pushed(run)) << ScreenDump(run);
  ASSERT_TRUE(ShiftToPrompt(run)) << ScreenDump(run);
  SendKeys(run, Typed("2"));
  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "2")) << ScreenDump(run);
  SendKeys(run, GetParam().key + Typed("1") + Typed("5"));
  ASSERT_TRUE(WaitForRow(run, 6, kPrompt + "25")) << ScreenDump(run);
  SendKeys(run, "\x1b[117;5u" + Typed("252\r"));
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKey,
                         ::testing::Values(PauseKeyCase{"Pause", "\x1b[57362u"},
                                           PauseKeyCase{"CtrlNumLock", "\x1b[57360;5u"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
