// nestmate_console_test.cpp: the Windows build of the tool on the console under wine, in a
// tmux pane: the title in its colour, an answer with its list and the printout question,
// the editing keys as console key events, Ctrl+C with "*Break*" and the key wait, the exit
// status, and the console's modes, code pages, cursor and colours given back at every end,
// drawn by cells or by VT; a closed console takes the spooler with the run.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run_command.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

// How long the first screen may take: wine's first start in a new prefix makes the prefix.
constexpr int kStartMs = 60000;

const std::string kBlank21(21, ' ');
const std::string kTitle = kBlank21 + "CRITTER BREEDING COMPATABILITY INDEX";
const std::string kQuestion = "Please enter the number of the CRITTER that you would like";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kKeyWait = "Hit any key to return to system";

fs::path WindowsProgram(const std::string& relative) { return fs::path(NESTMATE_WINDOWS_BUILD) / relative; }

bool Found(const std::string& command) {
  const char* path = std::getenv("PATH");
  return run_command::Shell(command, "/", run_command::CleanEnvironment("/tmp", path ? path : "/usr/bin:/bin"))
             .status == 0;
}

// The tool's runs under wine, each in a directory of its own that holds the shipped data.
class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Found("command -v tmux")) GTEST_SKIP() << "no tmux: scripts/install-deps --windows installs it";
    if (!fs::exists("/usr/lib/wine/wine64") && !Found("command -v wine64 || command -v wine"))
      GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    for (const char* program : {"nestmate.exe", "tests/wine/console_give_back_probe.exe"})
      if (!fs::exists(WindowsProgram(program))) GTEST_SKIP() << WindowsProgram(program) << " is not built: make windows builds it";
    fs::copy_file(NESTMATE_SOURCE_DIR "/data/nestmate.dat", dir_.path / "nestmate.dat");
  }

  // Hits a key until the run ends (a key that comes in the pause before the key wait is
  // dropped, as on the PC); its status, or nothing when it did not end.
  static std::optional<int> HitKeyUntilExit(tmux::Pane& pane) {
    for (int i = 0; i < 20; ++i) {
      pane.SendKeys({"x"});
      if (std::optional<int> status = pane.WaitForExit(1000)) return status;
    }
    return std::nullopt;
  }

  // The shell command that runs `program` (and its arguments) under wine in the data's
  // directory; wine takes the shell's place, so that a Ctrl+C typed (which also reaches the
  // pane's processes as SIGINT) ends no shell between.
  std::string Command(const std::string& program, const std::string& arguments = "") const {
    return "cd " + Quoted(dir_.path.string()) + " && exec " + Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " +
           Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") + " " + Quoted(WindowsProgram(program).string()) + " " +
           arguments;
  }

  // Starts the tool, drawn by cells, and waits for its first question.
  void StartAtPrompt(std::unique_ptr<tmux::Pane>& pane, const std::vector<std::string>& more_environment = {}) {
    std::vector<std::string> environment = {"NESTMATE_CONSOLE=cells"};
    environment.insert(environment.end(), more_environment.begin(), more_environment.end());
    pane = std::make_unique<tmux::Pane>(Command("nestmate.exe"), 80, 25, environment);
    ASSERT_TRUE(pane->started());
    tmux::Screen screen;
    ASSERT_TRUE(pane->WaitFor([](const tmux::Screen& s) { return s.Row(6) == kPromptTrimmed && s.cursor_column == 41; },
                              kStartMs, &screen))
        << screen.Text();
  }

  run_command::TempTree dir_;
};

TEST_F(UnderWine, TheTitleInYellowThenAnAnswerWithItsListAndTheQuitEnd) {
  std::unique_ptr<tmux::Pane> pane;
  ASSERT_NO_FATAL_FAILURE(StartAtPrompt(pane));
  tmux::Screen screen = pane->Capture();
  EXPECT_EQ(screen.Row(2), kTitle);
  // Row 1's frame: tmux names a colour only where it changes, and the pane's reading of a
  // row starts from the default colours.
  EXPECT_EQ(screen.At(1, 22).fg, tmux::Indexed(11)) << "PC yellow (14) is the terminal's bright yellow";
  EXPECT_EQ(screen.Row(5), kQuestion);
  pane->SendKeys({"2", "5", "Enter"});
  // The console shows the cells and the cursor's move as two changes: both are awaited. The
  // answer goes right after the question's blank.
  ASSERT_TRUE(pane->WaitFor([](const tmux::Screen& s) {
    return s.Row(13) == "Would you like a printout (y/n)?" && s.cursor_row == 13 && s.cursor_column == 34;
  }, 10000, &screen)) << screen.Text() << "cursor " << screen.cursor_row << "," << screen.cursor_column;
  const std::vector<std::string> rows = {
      kPrompt + "25",
      "",
      "Your Kindlekin  can be bred with the following CRITTER:",
      "  5 Cindersnap   12 Flarefoot    25 Kindlekin    36 Fizzlepop    39 Hotcrumb",
      " 52 Smokum       90 Glowtoe     114 Blazenib    123 Yib         128 Toastling",
      "136 Scorchlet   148 Sparkwhisk  152 Embermop    161 Sizzlet     185 Dune Dot",
      "198 Zandle      202 Charwick    205 Ashgrumble  222 Cinderpuff",
      "Would you like a printout (y/n)?",
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(screen.Row(6 + static_cast<int>(i)), rows[i]) << screen.Text();
  pane->SendKeys({"n", "Enter"});
  ASSERT_TRUE(pane->WaitFor([](const tmux::Screen& s) { return s.Row(16) == kPromptTrimmed; }, 10000, &screen))
      << screen.Text();
  pane->SendKeys({"2", "5", "2", "Enter"});
  EXPECT_EQ(pane->WaitForExit(), 0) << pane->Capture().Text();
  screen = pane->Capture();
  EXPECT_EQ(screen.Row(16), kPrompt + "252");
  EXPECT_EQ(screen.FindRow(kKeyWait), 0) << "the normal end waits for no key";
}

// The processes whose command line holds `token` and none of `unless` (the wine processes
// show their Windows command line).
std::vector<pid_t> ProcessesNaming(const std::string& token, const std::vector<std::string>& unless) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = run_command::ReadFile(entry.path() / "cmdline");
    bool named = line.find(token) != std::string::npos;
    for (const std::string& other : unless) named = named && line.find(other) == std::string::npos;
    if (named) found.push_back(std::stoi(name));
  }
  return found;
}

// Whether there come to be some (`want_some`) or no such processes within `timeout_ms`,
// asked every 50 ms.
bool ProcessesCome(const std::string& token, const std::vector<std::string>& unless, bool want_some,
                   int timeout_ms) {
  for (int waited = 0; ProcessesNaming(token, unless).empty() == want_some; waited += 50) {
    if (waited >= timeout_ms) return false;
    poll(nullptr, 0, 50);
  }
  return true;
}

// The console closed under a run whose spooler (and the process it started) never ends:
// the spooler's job ends them with the run.
TEST_F(UnderWine, AClosedConsoleTakesTheSpoolerAndAllItStartedWithIt) {
  const std::string token = "nestmate-console-closed-" + std::to_string(getpid());
  const std::string helper = "Z:" + WindowsProgram("tests/windows_printer_test.exe").string();
  if (!fs::exists(WindowsProgram("tests/windows_printer_test.exe"))) GTEST_SKIP() << helper << " is not built";
  // The tmux server holds the token among its arguments (the pane's environment).
  const std::vector<std::string> not_tmux = {"NESTMATE_PRINTER="};
  std::unique_ptr<tmux::Pane> pane;
  ASSERT_NO_FATAL_FAILURE(StartAtPrompt(pane, {"NESTMATE_PRINTER=|\"" + helper + "\" --sleep " + token}));
  pane->SendKeys({"2", "5", "Enter"});
  ASSERT_NE(pane->WaitForRow("Would you like a printout (y/n)?", 10000), 0) << pane->Capture().Text();
  pane->SendKeys({"y", "Enter"});
  // The helper, not the interpreter: the interpreter is there, suspended, before the job
  // holds it; what it starts runs after.
  ASSERT_TRUE(ProcessesCome(token, {"NESTMATE_PRINTER=", "cmd.exe"}, true, 20000)) << "the spooler never started";
  pane.reset();  // the terminal and its console go, the run with them
  const bool gone = ProcessesCome(token, not_tmux, false, 20000);
  for (pid_t left : ProcessesNaming(token, not_tmux)) kill(left, SIGKILL);
  EXPECT_TRUE(gone) << "the spooler outlived the closed console";
}

TEST_F(UnderWine, NoColourLeavesGreyAndItsBrightFormOnly) {
  std::unique_ptr<tmux::Pane> pane;
  ASSERT_NO_FATAL_FAILURE(StartAtPrompt(pane, {"NO_COLOR=1"}));
  const tmux::Screen screen = pane->Capture();
  EXPECT_EQ(screen.Row(2), kTitle);
  EXPECT_EQ(screen.At(1, 22).fg, tmux::Indexed(15)) << "the yellow title as bright text, no colour";
  EXPECT_EQ(screen.At(5, 1).fg, tmux::kDefault) << screen.Text();
  pane->SendKeys({"2", "5", "2", "Enter"});
  EXPECT_EQ(pane->WaitForExit(), 0);
}

// One step of an editing case: a key by tmux's name, or bytes as they are (Home and End,
// whose tmux forms wine cannot read).
struct Typed {
  bool bytes;
  const char* keys;
};
constexpr Typed Key(const char* name) { return {false, name}; }
constexpr Typed Bytes(const char* bytes) { return {true, bytes}; }
constexpr Typed kHome = Bytes("\x1b[H");
constexpr Typed kEnd = Bytes("\x1b[F");

struct EditCase {
  const char* name;
  std::vector<Typed> typed;
  std::string text;  // the entry's text afterwards
  int column;        // the cursor's column afterwards (the entry starts in column 41)
};

// Each case runs in the same entry, which Esc empties between cases.
TEST_F(UnderWine, EditingKeysComeAsTheirPcKeys) {
  const std::vector<EditCase> cases = {
      {"backspace at the start of the text", {Key("1"), Key("2"), Key("3"), Key("Left"), Key("Left"), Key("BSpace")}, "23", 41},
      {"home, then typing over", {Key("1"), Key("2"), Key("3"), kHome, Key("9")}, "923", 42},
      {"insert", {Key("1"), Key("2"), Key("3"), Key("Left"), Key("IC"), Key("9")}, "1293", 44},
      {"end", {Key("1"), Key("2"), Key("3"), kHome, kEnd}, "123", 44},
      {"del", {Key("1"), Key("2"), Key("3"), kHome, Key("DC")}, "23", 41},
      {"ctrl left to the start of a word", {Key("1"), Key("2"), Key("Space"), Key("3"), Key("4"), Key("C-Left")}, "12 34", 44},
      {"ctrl right to the next word", {Key("1"), Key("2"), Key("Space"), Key("3"), kHome, Key("C-Right")}, "12 3", 44},
      {"ctrl end deletes to the end", {Key("1"), Key("2"), Key("3"), Key("4"), kHome, Key("Right"), Key("C-End")}, "1", 42},
      {"tab to the next stop", {Key("1"), Key("Tab")}, "1", 49},
      {"right at the end types a blank", {Key("1"), Key("Right"), Key("2")}, "1 2", 44},
      {"ctrl a types its glyph", {Key("C-a")}, "\u263a", 42},
      {"alt x is a key with no use", {Key("1"), Key("M-x"), Key("2")}, "12", 43},
  };
  std::unique_ptr<tmux::Pane> pane;
  ASSERT_NO_FATAL_FAILURE(StartAtPrompt(pane));
  for (const EditCase& c : cases) {
    for (const Typed& t : c.typed) {
      if (t.bytes) pane->SendBytes(t.keys);
      else pane->SendKeys({t.keys});
    }
    tmux::Screen screen;
    const std::string row = kPrompt + c.text;
    EXPECT_TRUE(pane->WaitFor([&](const tmux::Screen& s) {
      return s.Row(6) == row.substr(0, row.find_last_not_of(' ') + 1) && s.cursor_row == 6 && s.cursor_column == c.column;
    }, 10000, &screen))
        << c.name << ": cursor " << screen.cursor_row << "," << screen.cursor_column << "\n" << screen.Text();
    pane->SendKeys({"Escape"});
    ASSERT_TRUE(pane->WaitFor([](const tmux::Screen& s) { return s.Row(6) == kPromptTrimmed && s.cursor_column == 41; },
                              10000, &screen))
        << "Esc empties the entry after " << c.name << "\n" << screen.Text();
  }
  pane->SendKeys({"2", "5", "2", "Enter"});
  EXPECT_EQ(pane->WaitForExit(), 0);
}

TEST_F(UnderWine, CtrlCWritesBreakAfterTheTextThenWaitsForAKey) {
  std::unique_ptr<tmux::Pane> pane;
  ASSERT_NO_FATAL_FAILURE(StartAtPrompt(pane));
  pane->SendKeys({"1", "2", "Left", "Left"});
  tmux::Screen screen;
  ASSERT_TRUE(pane->WaitFor([](const tmux::Screen& s) { return s.Row(6) == kPrompt + "12" && s.cursor_column == 41; },
                            10000, &screen))
      << screen.Text();
  // Wine hands Ctrl+C to the control handler, never as a key: the handler must not end the run.
  pane->SendKeys({"C-c"});
  ASSERT_EQ(pane->WaitForRow(kKeyWait, 10000, &screen), 7) << screen.Text();
  EXPECT_EQ(screen.Row(6), kPrompt + "12*Break*") << "the break stands after the whole text";
  EXPECT_FALSE(pane->WaitForExit(0).has_value()) << "ended without waiting for a key";
  ASSERT_EQ(HitKeyUntilExit(*pane), 0) << pane->Capture().Text();
  screen = pane->Capture();
  EXPECT_EQ(screen.Row(7), kKeyWait);
  EXPECT_EQ(screen.cursor_row, 8);
}

// How a give-back case draws and ends the run.
struct GiveBackCase {
  const char* name;
  const char* way;                        // NESTMATE_CONSOLE
  std::vector<const char*> ending;        // the keys that end the run
  bool key_wait;                          // the run ends in the key wait
};

class GiveBack : public UnderWine, public ::testing::WithParamInterface<GiveBackCase> {};

// The probe sets code pages, a cursor and colours of its own, runs the tool on its console,
// and reports the console's settings before and after.
TEST_P(GiveBack, EveryEndPutsBackTheConsoleAsItWasFound) {
  const GiveBackCase& c = GetParam();
  tmux::Pane pane(Command("tests/wine/console_give_back_probe.exe", Quoted(WindowsProgram("nestmate.exe").string())), 80, 25,
                  {std::string("NESTMATE_CONSOLE=") + c.way});
  ASSERT_TRUE(pane.started());
  tmux::Screen screen;
  ASSERT_NE(pane.WaitForRow(kPromptTrimmed, kStartMs, &screen), 0) << screen.Text();
  for (const char* key : c.ending) pane.SendKeys({key});
  if (c.key_wait) {
    ASSERT_TRUE(pane.WaitFor([](const tmux::Screen& s) { return s.Text().find(kKeyWait) != std::string::npos; }, 10000,
                             &screen))
        << screen.Text();
    ASSERT_EQ(HitKeyUntilExit(pane), 0) << pane.Capture().Text();
  } else {
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture().Text();
  }
  screen = pane.Capture();
  std::string before, after;
  for (int row = 1; row <= screen.height; ++row) {
    const std::string text = screen.Row(row);
    if (text.rfind("before ", 0) == 0) before = text.substr(7);
    if (text.rfind("after  ", 0) == 0) after = text.substr(7);
  }
  ASSERT_NE(before, "") << screen.Text();
  EXPECT_EQ(before, "input 0x01f7 output 0x0003 cp 850/852 cursor 70 shown attributes 0x07") << "the probe's own state";
  EXPECT_EQ(after, before) << screen.Text();
  EXPECT_NE(screen.FindRow("status 0"), 0) << screen.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GiveBack,
    ::testing::Values(GiveBackCase{"QuitByCells", "cells", {"2", "5", "2", "Enter"}, false},
                      GiveBackCase{"BreakByCells", "cells", {"1", "C-c"}, true},
                      GiveBackCase{"QuitByVt", "vt", {"2", "5", "2", "Enter"}, false},
                      GiveBackCase{"BreakByVt", "vt", {"C-c"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
