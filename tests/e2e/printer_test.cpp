// printer_test.cpp: the printer on a terminal: while the tool waits on a printer that takes
// nothing, the screen shows what the tool last wrote; the wait ends at the printer timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pty_support.h"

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

}  // namespace
}  // namespace e2e
