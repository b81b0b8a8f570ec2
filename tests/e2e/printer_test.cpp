// printer_test.cpp: the printer on a terminal: while the tool waits on a printer that takes
// nothing, the screen shows what the tool last wrote; the wait ends at the printer timeout.
// A run ended by a signal or by its terminal's hangup ends its spooler and all it started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "pty_support.h"
#include "tests/support/spooler_group.h"

namespace e2e {
namespace {

// A FIFO with a reader that holds it open and never reads, its pipe already full, so that
// the first printer byte has to wait. Returns the reader, to be held during the run.
int MakeUnreadFifo(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  EXPECT_GE(writer, 0);
  char byte = 0;
  while (write(writer, &byte, 1) > 0) {
  }
  close(writer);
  return reader;
}

TEST(PrinterWait, TheNoticeShowsWhileThePrinterIsWaitedForThenTheTimeoutEndsIt) {
  TempDir dir;
  const std::string fifo = dir.path + "/fifo";
  int reader = MakeUnreadFifo(fifo);
  StartOptions options;
  options.working_dir = dir.path;
  options.environment = {"NESTMATE_PRINTER=" + fifo, "NESTMATE_PRINTER_TIMEOUT=2"};
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, "25\r");
  ASSERT_NE(WaitForAnyRow(run, "Would you like a printout (y/n)?"), 0) << ScreenDump(run);
  SendKeys(run, "y\r");
  // Both notice lines are drawn before the wait on the printer, not after it.
  EXPECT_NE(WaitForAnyRow(run, "This may make it eject a blank page.", 1500), 0) << ScreenDump(run);
  EXPECT_NE(WaitForAnyRow(run, "I'll have your printer eject the paper when you quit.", 0), 0);
  EXPECT_FALSE(run.reaped) << "the tool had already ended";
  EXPECT_TRUE(WaitFor(run, [&] {
    for (int row = 1; row <= run.rows; ++row) {
      if (RowText(run, row).rfind("Device timeout in module NESTMATE at address ", 0) == 0) return true;
    }
    return false;
  })) << ScreenDump(run);
  EXPECT_TRUE(HitKeyUntilExit(run));
  EXPECT_EQ(ExitCode(run), 255);
  close(reader);
}

struct EndCase {
  const char* name;
  std::function<void(PtyRun&)> end;
  int sig;              // the signal the tool ends by; 0: it exits, with status 255
  bool terminal_stays;  // the terminal is still there to be looked at afterwards
  bool sighup_held = false;  // the tool starts with SIGHUP blocked: a hangup is only seen
                             //   by its wait for keys
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SpoolerAtTheEnd : public ::testing::TestWithParam<EndCase> {};

// The printout has gone to a spooler that never ends, and the tool waits at the next
// question; the run is ended from outside. The terminal is given back, and no process of
// the spooler's group is left.
TEST_P(SpoolerAtTheEnd, NoProcessOfItsGroupIsLeft) {
  const EndCase& c = GetParam();
  TempDir dir;
  const std::string group_file = dir.path + "/group";
  StartOptions options;
  options.working_dir = dir.path;
  options.environment = {"NESTMATE_PRINTER=|" + spooler_group::NoteGroupIn(group_file) + "sleep 300 & wait"};
  PtyRun run;
  sigset_t hup, before;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  if (c.sighup_held) pthread_sigmask(SIG_BLOCK, &hup, &before);  // the tool inherits it
  const bool started = StartAtPrompt(run, options);
  if (c.sighup_held) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(started);
  SendKeys(run, "25\r");
  ASSERT_NE(WaitForAnyRow(run, "Would you like a printout (y/n)?"), 0) << ScreenDump(run);
  SendKeys(run, "y\r");
  ASSERT_NE(WaitForAnyRow(run, "This may make it eject a blank page."), 0) << ScreenDump(run);
  const pid_t group = spooler_group::NotedGroup(group_file, 10000);
  ASSERT_GT(group, 0) << "the spooler never started";
  c.end(run);
  EXPECT_TRUE(WaitForExit(run, 10000)) << "the tool did not end";
  EXPECT_EQ(EndSignal(run), c.sig);
  if (c.sig == 0) {
    EXPECT_EQ(ExitCode(run), 255);
  }
  if (c.terminal_stays) {
    EXPECT_TRUE(TerminalGivenBack(run));
  }
  EXPECT_TRUE(spooler_group::EndsWithin(group, 5000)) << "the spooler's group " << group << " was left running";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SpoolerAtTheEnd,
    ::testing::Values(EndCase{"Sigterm", [](PtyRun& run) { SendSignal(run, SIGTERM); }, SIGTERM, true},
                      EndCase{"Sighup", [](PtyRun& run) { SendSignal(run, SIGHUP); }, SIGHUP, true},
                      EndCase{"Sigquit", [](PtyRun& run) { SendSignal(run, SIGQUIT); }, SIGQUIT, true},
                      EndCase{"Hangup", [](PtyRun& run) { ClosePty(run); }, SIGHUP, false},
                      EndCase{"HangupSeenByTheWaitForKeys", [](PtyRun& run) { ClosePty(run); }, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
