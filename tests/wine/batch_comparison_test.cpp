// batch_comparison_test.cpp: the Windows build under wine against the Unix build, with
// standard input and output redirected: the runs of batch_runs.h through both, their bytes
// and exit status compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_runs.h"

namespace {

namespace fs = std::filesystem;
using batch_runs::BatchRun;
using batch_runs::Outcome;
using batch_runs::RunIn;
using run_command::Quoted;

// Parameterised by one run each; a machine that lacks wine or either build skips the test with the
// reason instead of failing it.
class BatchComparison : public ::testing::TestWithParam<BatchRun> {
 protected:
  void SetUp() override {
    // getenv gives null when PATH is unset; the lookup below then searches /usr/bin:/bin.
    const char* path = std::getenv("PATH");
    // The shell is asked only when the fixed path is absent, and its status is 0 if either name is
    // found.
    const bool wine = fs::exists("/usr/lib/wine/wine64") ||
                      run_command::Shell("command -v wine64 || command -v wine", "/",
                                         run_command::CleanEnvironment("/tmp", path ? path : "/usr/bin:/bin"))
                              .status == 0;
    // GTEST_SKIP returns from SetUp, so only the first thing lacking is reported.
    if (!wine) GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    if (!fs::exists(kWindowsTool)) GTEST_SKIP() << kWindowsTool << " is not built: make windows builds it";
    if (!fs::exists(kUnixTool)) GTEST_SKIP() << kUnixTool << " is not built";
  }
  const std::string kWindowsTool = NESTMATE_WINDOWS_BUILD "/nestmate.exe";
  const std::string kUnixTool = NESTMATE_BINARY_DIR "/nestmate";
};

TEST_P(BatchComparison, TheSameBytesAndStatusFromBothBuilds) {
  const BatchRun& run = GetParam();
  const Outcome unix_run = RunIn(run, Quoted(kUnixTool));
  // Each part is quoted by itself, with the blanks outside, so that wine-run gets the prefix and
  // the program as two arguments even if a path holds blanks.
  const Outcome windows_run =
      RunIn(run, Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " + Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") +
                     " " + Quoted(kWindowsTool));
  batch_runs::ExpectTheSame(run, windows_run, unix_run);
}

// The run's name ends the test's name, so gtest needs it unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Runs, BatchComparison, ::testing::ValuesIn(batch_runs::kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
