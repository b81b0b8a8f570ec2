// console_harness_test.cpp: the tmux bench for Windows console programs, proven on the small
// probes of the Windows build under wine: what a probe draws is read back cell by cell with
// its colours, the keys typed reach it as the console's key events, and its end, exit status
// and last screen are seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_command.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

// The wine loader: Debian's wine64 package puts it off PATH.
bool HaveWine() {
  return fs::exists("/usr/lib/wine/wine64") ||
         run_command::Shell("command -v wine64 || command -v wine", "/",
                            run_command::CleanEnvironment("/tmp", std::getenv("PATH") ? std::getenv("PATH") : ""))
                 .status == 0;
}

bool HaveTmux() {
  return run_command::Shell("command -v tmux", "/",
                            run_command::CleanEnvironment("/tmp", std::getenv("PATH") ? std::getenv("PATH") : ""))
             .status == 0;
}

fs::path Probe(const std::string& name) {
  return fs::path(NESTMATE_WINDOWS_BUILD) / "tests" / "wine" / (name + ".exe");
}

// The shell command that runs a probe under wine, in the Windows build's own prefix.
std::string UnderWine(const std::string& probe, const std::string& arguments = "") {
  return Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " +
         Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") + " " + Quoted(Probe(probe).string()) + " " + arguments;
}

// Skips, saying why, where the bench cannot run: no tmux, no wine, or no Windows build.
class ConsoleHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "no tmux: scripts/install-deps --windows installs it";
    if (!HaveWine()) GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    for (const char* probe : {"key_events_probe", "vt_colours_probe", "console_facts_probe"})
      if (!fs::exists(Probe(probe)))
        GTEST_SKIP() << Probe(probe) << " is not built: make windows builds it";
  }
};

// How long a probe may take to show its first screen: wine's first start in a new prefix
// makes the prefix, which takes some seconds more.
constexpr int kStartMs = 60000;

// The terminal's colour for a PC colour: PC 1 is blue, 4 is red; 8-15 are bright.
int TerminalColour(int pc) {
  static const int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}

// How a probe draws: the terminal's sequences, or the console's own cells; the console
// under wine draws the PC's grey on black, its own default, in the terminal's defaults.
struct Drawing {
  const char* argument;
  bool defaults_for_grey_on_black;
};

class Palette : public ConsoleHarness, public ::testing::WithParamInterface<Drawing> {};

// Colour `pc` as the pane should show it.
tmux::Colour Shown(int pc, bool background, bool defaults) {
  if (defaults && pc == (background ? 0 : 7)) return tmux::kDefault;
  return tmux::Indexed(TerminalColour(pc));
}

TEST_P(Palette, EveryColourLandsInItsCell) {
  const Drawing drawing = GetParam();
  tmux::Pane pane(UnderWine("vt_colours_probe", drawing.argument));
  ASSERT_TRUE(pane.started());
  tmux::Screen screen;
  ASSERT_EQ(pane.WaitForRow("drawn", kStartMs, &screen), 14) << screen.Text();
  EXPECT_EQ(screen.Row(1), "output mode was 0x0003, vt granted, now 0x0007");
  for (int pc = 0; pc < 16; ++pc) {
    const tmux::Cell& back = screen.At(10, 1 + pc * 3);
    EXPECT_EQ(back.glyph, std::string(1, static_cast<char>('A' + pc))) << "colour " << pc;
    EXPECT_EQ(back.bg, Shown(pc, true, drawing.defaults_for_grey_on_black)) << "background " << pc;
    EXPECT_EQ(back.fg, Shown(15 - pc, false, drawing.defaults_for_grey_on_black)) << "background " << pc;
    const tmux::Cell& front = screen.At(12, 1 + pc * 3);
    EXPECT_EQ(front.glyph, std::string(1, static_cast<char>('a' + pc))) << "colour " << pc;
    if (pc != 0) {
      EXPECT_EQ(front.fg, Shown(pc, false, drawing.defaults_for_grey_on_black)) << "foreground " << pc;
    }
  }
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Capture().Text();
}

INSTANTIATE_TEST_SUITE_P(Drawings, Palette,
                         ::testing::Values(Drawing{"vt", false}, Drawing{"cells", true}),
                         [](const auto& info) { return std::string(info.param.argument); });

// A key typed into the pane, and the key event the console should hand the program for it.
struct TypedKey {
  const char* name;  // tmux's name for it
  const char* down;  // the probe's line for the key going down
};

TEST_F(ConsoleHarness, TypedKeysArriveAsKeyEvents) {
  const std::vector<TypedKey> keys = {
      {"a", "key down vk=65 scan=30 char=97 state=0x0000 repeat=1"},
      {"A", "key down vk=65 scan=30 char=65 state=0x0010 repeat=1"},      // Shift
      {"C-a", "key down vk=65 scan=30 char=1 state=0x0008 repeat=1"},     // left Ctrl
      {"M-x", "key down vk=88 scan=45 char=120 state=0x0002 repeat=1"},   // left Alt
      {"Left", "key down vk=37 scan=75 char=0 state=0x0000 repeat=1"},
      {"C-Left", "key down vk=37 scan=75 char=0 state=0x0008 repeat=1"},
      {"F11", "key down vk=122 scan=87 char=0 state=0x0000 repeat=1"},
      {"Enter", "key down vk=13 scan=28 char=13 state=0x0000 repeat=1"},
      {"BSpace", "key down vk=8 scan=14 char=8 state=0x0000 repeat=1"},
  };
  tmux::Pane pane(UnderWine("key_events_probe"));
  ASSERT_TRUE(pane.started());
  tmux::Screen screen;
  ASSERT_NE(pane.WaitForRow("ready", kStartMs, &screen), 0) << screen.Text();
  for (const TypedKey& key : keys) {
    pane.SendKeys({key.name});
    EXPECT_NE(pane.WaitForRow(key.down, 10000, &screen), 0) << key.name << "\n" << screen.Text();
    // Every earlier line scrolls away, so that the next key's line is its own.
    pane.SendKeys({"C-l"});
  }
  pane.SendKeys({"q"});
  EXPECT_EQ(pane.WaitForExit(), 3);
}

TEST_F(ConsoleHarness, SequencesWithoutAKeyNameGoOutAsBytes) {
  tmux::Pane pane(UnderWine("key_events_probe"));
  ASSERT_TRUE(pane.started());
  tmux::Screen screen;
  ASSERT_NE(pane.WaitForRow("ready", kStartMs, &screen), 0) << screen.Text();
  pane.SendBytes("\x1b[H");  // Home, in the form the console under wine reads
  EXPECT_NE(pane.WaitForRow("key down vk=36 scan=71 char=0 state=0x0000 repeat=1", 10000, &screen), 0)
      << screen.Text();
  pane.SendBytes("q");
  EXPECT_EQ(pane.WaitForExit(), 3);
}

// The probe exits with the status it is given, after saying how it opened the file named in
// its environment: a Unix path, which wine takes for a path on its drive for the root.
TEST_F(ConsoleHarness, TheEndLeavesTheStatusAndTheLastScreen) {
  run_command::TempTree tree;
  const fs::path named = tree.path / "named";
  run_command::WriteFile(named, "");
  std::string windows_path = "Z:" + named.string();
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  tmux::Pane pane(UnderWine("console_facts_probe", "7"), 160, 25, {"NESTMATE_PROBE_PATH=" + named.string()});
  ASSERT_TRUE(pane.started());
  EXPECT_EQ(pane.WaitForExit(kStartMs), 7);
  const tmux::Screen last = pane.Capture();
  EXPECT_EQ(last.Row(1), "stdin: FILE_TYPE_CHAR (error 0), console mode yes 0x01f7") << last.Text();
  EXPECT_EQ(last.Row(7), "path " + named.string() + " as " + windows_path + ": opened") << last.Text();
  EXPECT_EQ(last.Row(8), "done") << last.Text();
}

TEST_F(ConsoleHarness, AResizeGivesThePaneItsNewSize) {
  tmux::Pane pane(UnderWine("key_events_probe"));
  ASSERT_TRUE(pane.started());
  EXPECT_EQ(pane.Capture().width, 80);
  pane.Resize(100, 30);
  const tmux::Screen resized = pane.Capture();
  EXPECT_EQ(resized.width, 100);
  EXPECT_EQ(resized.height, 30);
  EXPECT_EQ(resized.cells.size(), 30u);
  EXPECT_EQ(resized.cells.at(0).size(), 100u);
}

}  // namespace
