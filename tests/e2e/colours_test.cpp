// colours_test.cpp: the tool's colours on light and dark terminals. The test plays a
// terminal that answers the background question (or does not), and measures the contrast
// of every character on the screen from the cells the emulator holds, with xterm's
// palette; NO_COLOR sends no colour at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kLoading = "Loading program, please wait...";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kTitle = "CRITTER BREEDING COMPATABILITY INDEX";
const std::string kPrintout = "Would you like a printout (y/n)?";

using Rgb = uint32_t;  // 0xRRGGBB

// xterm's palette: its 16 colours, the 6x6x6 cube and the grey ramp.
Rgb XtermColour(int index) {
  static const Rgb kSixteen[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                   0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (index < 16) return kSixteen[index];
  if (index >= 232) {
    Rgb grey = static_cast<Rgb>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  static const Rgb kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// WCAG's relative luminance and contrast ratio, worked out here on their own.
double Luminance(Rgb c) {
  auto linear = [](Rgb channel) {
    double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c >> 16 & 255) + 0.7152 * linear(c >> 8 & 255) + 0.0722 * linear(c & 255);
}
double Contrast(Rgb a, Rgb b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A terminal the tool runs on, and what the test takes for its own colours.
struct TerminalCase {
  const char* name;
  std::string term;
  std::string answer;      // its answer to the background question; empty: none
  Rgb background;          // its own background (the one answered)
  Rgb foreground;          // its own foreground: the one that contrasts with it
  bool asked;              // the tool asks for the background
  bool black_screen;       // the PC's black screen is painted on every cell
};
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

const std::string kWhite = "rgb:ffff/ffff/ffff";
const std::string kBlack = "rgb:0000/0000/0000";

// Every character on the screen keeps the least contrast against the background it is drawn
// on; reports the first few that do not.
void ExpectLegible(const PtyRun& run, const TerminalCase& t, const std::string& when) {
  int faults = 0;
  for (int r = 1; r <= run.rows && faults < 5; ++r) {
    for (int c = 1; c <= run.columns && faults < 5; ++c) {
      ScreenCell cell = CellAt(run, r, c);
      if (cell.ch == 0 || cell.ch == ' ') continue;
      if (cell.fg == -2 || cell.bg == -2) {
        ++faults;
        ADD_FAILURE() << when << ": a direct colour at " << r << "," << c;
        continue;
      }
      Rgb fg = cell.fg < 0 ? t.foreground : XtermColour(cell.fg);
      Rgb bg = cell.bg < 0 ? t.background : XtermColour(cell.bg);
      if (cell.reverse) std::swap(fg, bg);
      double ratio = Contrast(fg, bg);
      if (ratio < 4.5) {
        ++faults;
        ADD_FAILURE() << when << ": row " << r << " column " << c << " has " << ratio << ":1 (fg "
                      << cell.fg << " bg " << cell.bg << (cell.reverse ? " reversed" : "") << ")";
      }
    }
  }
  if (faults > 0) ADD_FAILURE() << when << ":\n" << ScreenDump(run);
}

// The screen's look: on the black screen every cell is black behind (blanks and cells never
// written included); otherwise every cell has the terminal's own background.
void ExpectBackgrounds(const PtyRun& run, const TerminalCase& t, const std::string& when) {
  const int want = t.black_screen ? 0 : -1;
  for (int r = 1; r <= run.rows; ++r) {
    for (int c = 1; c <= run.columns; ++c) {
      ASSERT_EQ(CellAt(run, r, c).bg, want) << when << ": row " << r << " column " << c << "\n"
                                            << ScreenDump(run);
    }
  }
}

class OnTerminal : public ::testing::TestWithParam<TerminalCase> {};

// Up to the first prompt, through partner lists that scroll the screen, with the insert
// cursor shown, and after the end: every character legible; the answer is no key.
TEST_P(OnTerminal, EveryCharacterKeepsItsContrast) {
  const TerminalCase& t = GetParam();
  TempDir dir;
  PtyRun run;
  StartOptions options;
  options.working_dir = dir.path;
  options.term = t.term;
  options.background = t.answer;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForRawMode(run));
  ASSERT_TRUE(WaitForRow(run, 1, kLoading)) << ScreenDump(run);
  ExpectLegible(run, t, "loading");
  // Keys typed while the file still loads do not end the pause: Ctrl+K until the title.
  bool prompt = false;
  for (int tries = 0; tries < 20 && !prompt; ++tries) {
    SendKeys(run, "\x0b");
    prompt = WaitForRow(run, 6, kPromptTrimmed, 150);
  }
  ASSERT_TRUE(prompt) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), std::string(21, ' ') + kTitle);
  EXPECT_EQ(run.background_asked, t.asked ? 1 : 0);
  ExpectLegible(run, t, "at the first prompt");
  ExpectBackgrounds(run, t, "at the first prompt");
  EXPECT_EQ(run.bells, 0) << "the answer beeped";

  // Two lists, which scroll the screen; then the answer typed and the insert cursor put on
  // it (in reverse video where there is one cursor shape).
  SendKeys(run, "25\rn\r25\r");
  ASSERT_TRUE(WaitFor(run, [&] {
    CursorPlace at = Cursor(run);
    return RowText(run, at.row) == kPrintout && at.column == 34;
  })) << ScreenDump(run);
  ExpectLegible(run, t, "at the second printout question");
  ExpectBackgrounds(run, t, "at the second printout question");
  const int row = Cursor(run).row;
  SendKeys(run, "n\x0b\x12");  // n, Home, insert mode
  ASSERT_TRUE(WaitFor(run, [&] {
    return RowText(run, row) == kPrintout + " n" && Cursor(run).column == 34 &&
           (t.term != "ansi" || CellAt(run, row, 34).reverse);
  })) << ScreenDump(run);
  ExpectLegible(run, t, "with the insert cursor on a character");
  EXPECT_EQ(ScreenDump(run).find("rgb"), std::string::npos) << "the answer reached the screen";

  SendKeys(run, "\r252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
  // The content stays as it was drawn.
  ExpectLegible(run, t, "after the end");
  EXPECT_EQ(CellAt(run, 1, 1).bg, t.black_screen ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, OnTerminal,
    ::testing::Values(
        // name                  term              answer  own bg    own fg    asked  black
        TerminalCase{"White", "xterm-256color", kWhite, 0xFFFFFF, 0x000000, true, true},
        TerminalCase{"Black", "xterm-256color", kBlack, 0x000000, 0xE5E5E5, true, false},
        TerminalCase{"LightThemeWith8Colours", "xterm", "rgb:fdfd/f6f6/e3e3", 0xFDF6E3, 0x000000, true, true},
        TerminalCase{"MidGrey", "xterm-256color", "rgb:8080/8080/8080", 0x808080, 0x000000, true, true},
        TerminalCase{"DarkTheme", "xterm-256color", "rgb:00/2b/36", 0x002B36, 0xE5E5E5, true, false},
        // Erasing leaves the terminal's own background here: every cell is written.
        TerminalCase{"WhiteWithoutBackgroundErase", "screen", kWhite, 0xFFFFFF, 0x000000, true, true},
        // One cursor shape: the insert cursor is the cell under it in reverse video.
        TerminalCase{"WhiteWithReversedCursor", "ansi", kWhite, 0xFFFFFF, 0x000000, true, true},
        // The Linux console is never light: never asked, its own black kept.
        TerminalCase{"LinuxConsole", "linux", kWhite, 0x000000, 0xAAAAAA, false, false},
        // A terminal that answers only the device attributes keeps today's look (the test
        // takes a dark one).
        TerminalCase{"NoAnswer", "xterm-256color", "", 0x000000, 0xE5E5E5, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- NO_COLOR ---------------------------------------------------------------------------------

// Whether a sequence sets a colour (SGR 30-49 or 90-107, indexed and direct forms included).
bool SetsColour(const std::string& seq) {
  if (seq.size() < 3 || seq.compare(0, 2, "\x1b[") != 0 || seq.back() != 'm') return false;
  std::string params = seq.substr(2, seq.size() - 3);
  size_t at = 0;
  while (at <= params.size()) {
    size_t end = params.find_first_of(";:", at);
    if (end == std::string::npos) end = params.size();
    int p = std::atoi(params.substr(at, end - at).c_str());
    if ((p >= 30 && p <= 49) || (p >= 90 && p <= 107)) return true;
    at = end + 1;
  }
  return false;
}

struct NoColorCase {
  const char* name;
  std::string setting;  // the NO_COLOR entry
  bool colour;          // colours are sent
};
void PrintTo(const NoColorCase& c, std::ostream* os) { *os << c.name; }

class NoColor : public ::testing::TestWithParam<NoColorCase> {};

// NO_COLOR with a value: not a colour is sent, not even on a white terminal (which is not
// asked); the text is the same, the title in bold. An empty NO_COLOR counts as unset.
TEST_P(NoColor, SendsNoColourAtAll) {
  const NoColorCase& n = GetParam();
  TempDir dir;
  PtyRun run;
  StartOptions options;
  options.working_dir = dir.path;
  options.background = kWhite;
  options.environment = {n.setting};
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, "25\r");
  ASSERT_TRUE(WaitFor(run, [&] { return RowText(run, Cursor(run).row) == kPrintout; })) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), std::string(21, ' ') + kTitle);
  EXPECT_EQ(run.background_asked, n.colour ? 1 : 0);
  bool colour_sent = false;
  for (const SentSequence& s : run.scan.sequences) colour_sent |= SetsColour(s.bytes);
  EXPECT_EQ(colour_sent, n.colour);
  if (!n.colour) {
    for (int r = 1; r <= run.rows; ++r) {
      for (int c = 1; c <= run.columns; ++c) {
        ScreenCell cell = CellAt(run, r, c);
        ASSERT_TRUE(cell.fg == -1 && cell.bg == -1) << "row " << r << " column " << c;
      }
    }
    for (int c = 22; c <= 57; ++c) EXPECT_TRUE(CellAt(run, 2, c).bold) << "title column " << c;
    EXPECT_FALSE(CellAt(run, 5, 1).bold);
  }
  SendKeys(run, "n\r252\r");
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Settings, NoColor,
                         ::testing::Values(NoColorCase{"Set", "NO_COLOR=1", false},
                                           NoColorCase{"Empty", "NO_COLOR=", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
