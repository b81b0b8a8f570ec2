// terminal_answers_test.cpp: a terminal that answers the tool's questions (the background
// colour, the keyboard protocol, the device attributes) with hostile strings: overlong ones,
// ones carrying "252\r", nested ones, ones cut short, in 7-bit and 8-bit form. The run must
// neither end nor take a key from them, and the keys typed after them must all arrive.
#include <gtest/gtest.h>

#include <string>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kPrintout = "Would you like a printout (y/n)?";
const std::string kAttributes = "\x1b[?62;22c";

struct HostileCase {
  const char* name;
  std::string answers;
  bool cut_short;  // the last answer never ends: only its silence lets the keys after it in
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Types `key` until the entry shows it: a key typed while the silence that ends an answer cut
// short has not passed yet is the answer's, and the next one, later, is a key again.
bool TypeUntilShown(PtyRun& run, const std::string& key) {
  for (int tries = 0; tries < 20; ++tries) {
    SendKeys(run, key);
    if (WaitForRow(run, 6, kPromptTrimmed + " " + key, 400)) return true;
  }
  return false;
}

class HostileAnswers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswers, NeitherEndTheRunNorTypeAKey) {
  const HostileCase& c = GetParam();
  TempDir dir;
  StartOptions options;
  options.working_dir = dir.path;
  PtyRun run;
  ASSERT_TRUE(StartAndAnswer(run, options, c.answers));
  // The pause after loading ends by itself: no key came to end it, none to type.
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed)) << ScreenDump(run);
  ASSERT_FALSE(run.reaped) << "the answers ended the run";
  for (int row = 7; row <= run.rows; ++row) EXPECT_EQ(RowText(run, row), "") << ScreenDump(run);
  EXPECT_EQ(run.bells, 0);
  if (c.cut_short) {
    ASSERT_TRUE(TypeUntilShown(run, "2")) << ScreenDump(run);
    SendKeys(run, "5\r");
  } else {
    SendKeys(run, "25\r");
  }
  ASSERT_TRUE(WaitFor(run, [&] { return RowText(run, Cursor(run).row) == kPrintout; })) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPromptTrimmed + " 25");
  SendKeys(run, "n\r252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

const std::string kLong(80, 'f');

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswers,
    ::testing::Values(
        HostileCase{"OverlongColourCarryingQuit", "\x1b]11;rgb:" + kLong + "\r252\r\x1b\\" + kAttributes, false},
        HostileCase{"ColourCarryingQuit", "\x1b]11;rgb:0/0/0\r252\r\a" + kAttributes, false},
        HostileCase{"NestedColour", "\x1b]11;\x1b]11;rgb:0/0/0\a" "252\r\a" + kAttributes, false},
        HostileCase{"ColourCutShort", "\x1b]11;rgb:ffff/\r252\r", true},
        HostileCase{"OverlongAttributes", "\x1b[?62;" + std::string(200, '1') + "\r252\rc", false},
        HostileCase{"AttributesCutShort", "\x1b[?62;22\r252\r", true},
        HostileCase{"OverlongProtocolAnswer", "\x1b[?" + std::string(100, '1') + "\r252\ru" + kAttributes, false},
        HostileCase{"DcsCarryingQuit", "\x1bP1$r" + kLong + "252\r\x1b\\" + kAttributes, false},
        HostileCase{"ApcPmSosCarryingQuit", "\x1b_G252\r\x1b\\\x1b^252\r\x1b\\\x1bX252\r\x07" + kAttributes, false},
        HostileCase{"EightBit", "\x9d" "11;rgb:0/0/0\r252\r\x9c\x90" "1$r252\r\x9c\x9b?62;22c", false},
        HostileCase{"EightBitCutShort", "\x9d" "11;252\r", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
