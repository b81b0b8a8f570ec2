// command_line_test.cpp: the Windows build's command line on the console under wine, in a
// tmux pane whose console code page (437 here) has none of the letters of the folder's name:
// --help, its Windows spellings /? and -?, --version and the usage error show every
// character as it is, and a control byte in an argument as \xHH.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "run_command.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

// How long the first screen may take: wine's first start in a new prefix makes the prefix.
constexpr int kStartMs = 60000;

const std::string kUsage = "Usage: nestmate [--help | --version]";
// A folder whose name code page 437 cannot write, though the console can show it.
const std::string kFolder = "Donn\u00e9es-\u00fc-\u0107";

fs::path WindowsTool() { return fs::path(NESTMATE_WINDOWS_BUILD) / "nestmate.exe"; }

bool Found(const std::string& command) {
  const char* path = std::getenv("PATH");
  return run_command::Shell(command, "/", run_command::CleanEnvironment("/tmp", path ? path : "/usr/bin:/bin"))
             .status == 0;
}

class CommandLineUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Found("command -v tmux")) GTEST_SKIP() << "no tmux: scripts/install-deps --windows installs it";
    if (!fs::exists("/usr/lib/wine/wine64") && !Found("command -v wine64 || command -v wine"))
      GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    if (!fs::exists(WindowsTool())) GTEST_SKIP() << WindowsTool() << " is not built: make windows builds it";
    fs::create_directory(dir_.path / kFolder);
    fs::copy_file(NESTMATE_SOURCE_DIR "/data/nestmate.dat", dir_.path / kFolder / "nestmate.dat");
  }

  // Runs the tool with `arguments` (shell words) in the folder, waits for `row` to show and
  // for the end; the screen then, and the exit status.
  std::optional<int> Run(const std::string& arguments, const std::string& row, tmux::Screen& screen) {
    const std::string command = "cd " + Quoted((dir_.path / kFolder).string()) + " && exec " +
                                Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " +
                                Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") + " " + Quoted(WindowsTool().string()) +
                                " " + arguments;
    tmux::Pane pane(command, 100, 50);
    if (!pane.started()) return std::nullopt;
    pane.WaitForRow(row, kStartMs, &screen);
    std::optional<int> status = pane.WaitForExit(kStartMs);
    screen = pane.Capture();
    return status;
  }

  run_command::TempTree dir_;
};

// The help names the data file it would read, in the folder whose letters the code page lacks.
TEST_F(CommandLineUnderWine, HelpShowsThePathWhateverTheCodePage) {
  for (const char* spelling : {"--help", "/?", "-?"}) {
    tmux::Screen screen;
    std::optional<int> status = Run(Quoted(spelling), kUsage, screen);
    EXPECT_EQ(status, 0) << spelling << "\n" << screen.Text();
    EXPECT_EQ(screen.Row(1), kUsage) << spelling << "\n" << screen.Text();
    const int row = screen.FindRow("Started here, it reads:");
    ASSERT_GT(row, 0) << spelling << "\n" << screen.Text();
    const std::string read = screen.Row(row + 1);
    EXPECT_NE(read.find("\\" + kFolder + "\\nestmate.dat"), std::string::npos) << spelling << "\n" << screen.Text();
  }
}

TEST_F(CommandLineUnderWine, VersionAndTheUsageErrorShowEveryCharacter) {
  tmux::Screen screen;
  const std::string licence = "License MIT: <https://opensource.org/licenses/MIT>.";
  EXPECT_EQ(Run("-V", licence, screen), 0) << screen.Text();
  EXPECT_EQ(screen.Row(1).rfind("nestmate ", 0), 0u) << screen.Text();
  EXPECT_EQ(screen.Row(2), "Copyright (c) 2027 the nestmate developers") << screen.Text();
  EXPECT_EQ(screen.Row(3), licence);
  const std::string refused = "nestmate: unknown option '--c\u00f6lour-\u0107-\\x1B]0;x\\x07'";
  EXPECT_EQ(Run("\"--c\u00f6lour-\u0107-$(printf '\\033]0;x\\007')\"", refused, screen), 2) << screen.Text();
  EXPECT_EQ(screen.Row(1), refused) << screen.Text();
  EXPECT_EQ(screen.Row(2), kUsage);
  EXPECT_EQ(screen.Row(3), "Try 'nestmate --help' for more information.");
}

}  // namespace
