// file_size_limit_test.cpp: the tool under a file-size limit (ulimit -f) on a terminal: a
// printout to a file or redirected standard output that reaches the limit is a write that
// fails, reported as any other (the printer out of paper; standard output's write error),
// with the terminal given back; the file holds exactly what the limit let in.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "pty_support.h"
#include "tests/support/temp_folder.h"

namespace e2e {
namespace {

constexpr rlim_t kLimit = 100;  // bytes: within the first printout, past the first screen

TEST(FileSizeLimit, APrintoutPastItIsOutOfPaper) {
  TempDir dir;
  const std::string printout = dir.path + "/printout";
  StartOptions options;
  options.working_dir = dir.path;
  options.environment = {"NESTMATE_PRINTER=" + printout};
  options.file_size_limit = kLimit;
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, "25\r");
  ASSERT_NE(WaitForAnyRow(run, "Would you like a printout (y/n)?"), 0) << ScreenDump(run);
  SendKeys(run, "y\r");
  const int report = WaitForAnyRow(run, "Hit any key to return to system");
  ASSERT_GT(report, 0) << ScreenDump(run);
  EXPECT_TRUE(std::regex_match(RowText(run, report - 2),
                               std::regex("Out of paper in module NESTMATE at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << ScreenDump(run);
  ASSERT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 255) << "signal " << EndSignal(run);
  EXPECT_EQ(harness::ReadFile(printout).size(), kLimit);
  EXPECT_TRUE(TerminalGivenBack(run));
}

TEST(FileSizeLimit, RedirectedOutputPastItIsAWriteError) {
  TempDir dir;
  StartOptions options;
  options.working_dir = dir.path;
  options.stdout_path = dir.path + "/log";
  options.file_size_limit = kLimit;
  PtyRun run;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run)) << ScreenDump(run);
  EXPECT_EQ(ExitCode(run), 255) << "signal " << EndSignal(run);
  EXPECT_GT(WaitForAnyRow(run, "nestmate: write error on standard output: File too large", 0), 0)
      << ScreenDump(run);
  EXPECT_EQ(harness::ReadFile(options.stdout_path).size(), kLimit);
  EXPECT_TRUE(TerminalGivenBack(run));
}

}  // namespace
}  // namespace e2e
