// batch_comparison_test.cpp: the Windows build under wine against the Unix build, with
// standard input and output redirected: the same inputs (the batch cases' answers, editing
// bytes, breaks and ends of input), data files and refusing outputs through both, and the
// bytes that come out, the report on standard error included, and the exit status compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

// Which data file a run finds in its directory.
enum class Data { Shipped, Missing, Names250, PairTooLarge };

// A run: the bytes on standard input, the data, and what follows the command in the shell
// (a redirection of standard output; the rest goes to the file that is compared).
struct BatchRun {
  const char* name;
  std::string input;
  Data data = Data::Shipped;
  const char* redirection = "";
};

// name                          input                                        data              output
const BatchRun kRuns[] = {
    {"QuitAtOnce", "252\r\n"},
    {"AnAnswerWithItsList", "25\r\nn\r\n252\r\n"},
    {"AnswersInARow", "1\r\nn\r\n100\r\n\r\n251\r\n252\r\n"},
    {"CannotBeBred", "30\r\n252\r\n"},
    {"InvalidNumbers", "0\r\n-1\r\n253\r\n2147483647\r\n252.6\r\n252\r\n"},
    {"CarriageReturnsAlone", "0\r252\r"},
    {"HexQuit", "&HFC\r\n"},
    {"RedoFromStart", "x\r\n25x\r\n1,\r\n252\r\n"},
    {"OverflowAndTypeMismatch", "2147483648\r\n40000%\r\n252\r\n"},
    {"PrintoutQuestionRefused", "25\r\ny,n\r\nn\r\n252\r\n"},
    {"PrintoutWithoutAPrinter", "25\r\ny\r\n"},
    {"Break", "12\x03" "252\r\n"},
    {"BreakFirst", "\x03"},
    {"EditingBytes", "2\b0\r\n99\x1b" "0\r\n0\t\r\n0\x1c\r\n50\x0b" "0\x0e\r\n0123\x0b\x1c\x05\r\n252\r\n"},
    {"LineFeedsAndUselessKeys", "\n0\n\r\n0\x07\x0c\r\n252\r\n"},
    {"HighBytesAreCharacters", "0\x7f\r\n0\xe9\r\n252\r\n"},
    {"EmptyInput", ""},
    {"InputEndsInsideAnEntry", "25"},
    {"LineFeedsOnly", "0\n252\n"},
    {"MissingDataFile", "252\r\n", Data::Missing},
    {"DataFileWith250Names", "252\r\n", Data::Names250},
    {"PairTooLargeForATable", "252\r\n", Data::PairTooLarge},
    {"StandardOutputFull", "25\r\nn\r\n252\r\n", Data::Shipped, "> /dev/full"},
    {"StandardOutputClosed", "252\r\n", Data::Shipped, ">&-"},
};

// Writes the data file `data` asks for into `dir`.
void PlaceData(Data data, const fs::path& dir) {
  const fs::path shipped = NESTMATE_SOURCE_DIR "/data/nestmate.dat";
  if (data == Data::Missing) return;
  std::string bytes = run_command::ReadFile(shipped);
  if (data == Data::Names250) bytes = bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2);
  if (data == Data::PairTooLarge) bytes = "40000,1\r\n" + bytes.substr(bytes.find("\r\n") + 2);
  run_command::WriteFile(dir / "nestmate.dat", bytes);
}

// Runs `command` on the run's input in a directory of its own; what it wrote and its status.
run_command::Result RunIn(const BatchRun& run, const std::string& command) {
  run_command::TempTree dir;
  PlaceData(run.data, dir.path);
  const char* path = std::getenv("PATH");
  return run_command::Shell(command + " " + run.redirection, dir.path,
                            run_command::CleanEnvironment(dir.path.string(), path ? path : "/usr/bin:/bin"), run.input,
                            60000);
}

// Control bytes shown, so that a difference reads.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') out += "\\n\n";
    else if (c < 32 || c >= 127) out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

class BatchComparison : public ::testing::TestWithParam<BatchRun> {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    const bool wine = fs::exists("/usr/lib/wine/wine64") ||
                      run_command::Shell("command -v wine64 || command -v wine", "/",
                                         run_command::CleanEnvironment("/tmp", path ? path : "/usr/bin:/bin"))
                              .status == 0;
    if (!wine) GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    if (!fs::exists(kWindowsTool)) GTEST_SKIP() << kWindowsTool << " is not built: make windows builds it";
    if (!fs::exists(kUnixTool)) GTEST_SKIP() << kUnixTool << " is not built";
  }
  const std::string kWindowsTool = NESTMATE_WINDOWS_BUILD "/nestmate.exe";
  const std::string kUnixTool = NESTMATE_BINARY_DIR "/nestmate";
};

TEST_P(BatchComparison, TheSameBytesAndStatusFromBothBuilds) {
  const BatchRun& run = GetParam();
  const run_command::Result unix_run = RunIn(run, Quoted(kUnixTool));
  const run_command::Result windows_run =
      RunIn(run, Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " + Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") +
                     " " + Quoted(kWindowsTool));
  ASSERT_FALSE(unix_run.out.empty() && run.redirection[0] == '\0') << "the Unix build wrote nothing";
  EXPECT_EQ(Shown(windows_run.out), Shown(unix_run.out));
  EXPECT_EQ(windows_run.status, unix_run.status);
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchComparison, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
