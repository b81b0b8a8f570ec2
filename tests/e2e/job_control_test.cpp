// job_control_test.cpp: the tool as a job of a real interactive shell in the pseudo-terminal:
// stopped from outside, continued with fg, and working again at once: raw mode, the screen
// drawn anew, keys that end a line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kShell = "/bin/bash";
const std::string kBlank21(21, ' ');
const std::string kTitle = "CRITTER BREEDING COMPATABILITY INDEX";
const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
const std::string kInvalid = "Invalid number. Please try again.";

// The row that holds `part`, or 0.
int RowWith(const PtyRun& run, const std::string& part) {
  for (int r = 1; r <= run.rows; ++r) {
    if (RowText(run, r).find(part) != std::string::npos) return r;
  }
  return 0;
}

// Waits until some row holds `part`; returns the row, or 0.
int WaitForRowWith(PtyRun& run, const std::string& part, int timeout_ms = 5000) {
  int found = 0;
  WaitFor(run, [&] { return (found = RowWith(run, part)) > 0; }, timeout_ms);
  return found;
}

// The process group in the terminal's foreground once it is another than the shell's: the
// job the shell started. 0 when none came.
pid_t WaitForJob(PtyRun& run) {
  pid_t job = 0;
  WaitFor(run, [&] {
    job = tcgetpgrp(run.master);
    return job > 0 && job != run.pid;
  });
  return job > 0 && job != run.pid ? job : 0;
}

// Starts an interactive shell with job control in `dir`, at its prompt "$ ".
bool StartShell(PtyRun& run, const TempDir& dir) {
  StartOptions options;
  options.working_dir = dir.path;
  options.binary = kShell;
  options.arguments = {"--norc", "--noprofile", "-i"};
  options.environment = {"PS1=$ ", "HISTFILE="};  // no history written into HOME
  if (!StartTool(run, options)) return false;
  if (!WaitForRow(run, 1, "$")) {
    ADD_FAILURE() << "no shell prompt\n" << ScreenDump(run);
    return false;
  }
  return true;
}

class StoppedJob : public ::testing::TestWithParam<int> {};

// The shell puts its own terminal settings back while the job is stopped and does not give
// the job's back at fg; the tool takes the terminal again itself, whatever stopped it.
TEST_P(StoppedJob, ContinuedWithFgWorksAgain) {
  if (access(kShell.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << kShell;
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(StartShell(run, dir));
  SendKeys(run, std::string(NESTMATE_BINARY) + "\r");
  ASSERT_TRUE(WaitForRow(run, 6, kPromptTrimmed)) << ScreenDump(run);
  pid_t job = WaitForJob(run);
  ASSERT_GT(job, 0) << "the tool is not the foreground job";

  kill(-job, GetParam());
  ASSERT_GT(WaitForRowWith(run, "Stopped"), 0) << ScreenDump(run);
  ASSERT_TRUE(WaitFor(run, [&] { return tcgetpgrp(run.master) == run.pid; })) << "the shell took the terminal";
  ASSERT_TRUE(WaitFor(run, [&] { return RowText(run, Cursor(run).row) == "$"; })) << ScreenDump(run);
  SendKeys(run, "fg\r");

  // Drawn anew over what the shell wrote, and in raw mode: a line ends with Enter.
  ASSERT_TRUE(WaitFor(run, [&] {
    return RowText(run, 6) == kPromptTrimmed && RowWith(run, "Stopped") == 0 && RowWith(run, "fg") == 0;
  })) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 2), kBlank21 + kTitle);
  ASSERT_TRUE(WaitForRawMode(run));
  SendKeys(run, "0\r");
  ASSERT_TRUE(WaitForRow(run, 8, kInvalid)) << ScreenDump(run);
  EXPECT_EQ(RowText(run, 6), kPromptTrimmed + " 0") << "each key shown once";
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitFor(run, [&] { return tcgetpgrp(run.master) == run.pid; })) << "the tool never ended";
  SendKeys(run, "echo \"status=$?\"\r");
  EXPECT_GT(WaitForRowWith(run, "status=0"), 0) << ScreenDump(run);
  SendKeys(run, "exit\r");
  EXPECT_TRUE(WaitForExit(run));
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedJob, ::testing::Values(SIGSTOP, SIGTSTP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace e2e
