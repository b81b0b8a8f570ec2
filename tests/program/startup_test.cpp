// startup_test.cpp: the start of a run on terminals that report sizes no screen needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct Started {
  int status = -1;
  std::string terminal;  // what the tool drew on its terminal
  std::string out;       // what went to standard output
};

// Runs the tool in an empty directory with the pty as its terminal, standard input from
// /dev/null (so no key wait), and standard output to the pty or to a pipe.
Started StartOn(unsigned short rows, unsigned short columns, bool stdout_to_pipe) {
  Started run;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  int out[2];
  if (pipe(out) != 0) return run;
  char dir[] = "/tmp/nestmate-start-XXXXXX";
  if (!mkdtemp(dir)) return run;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(stdout_to_pipe ? out[1] : slave, 1);
    close(master);
    close(out[0]);
    if (chdir(dir) != 0) _exit(126);
    execl(NESTMATE_BINARY_DIR "/nestmate", "nestmate", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(slave);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.terminal.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: every holder of the terminal has gone
    }
  }
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  close(out[0]);
  close(master);
  rmdir(dir);
  return run;
}

struct SizeCase {
  unsigned short rows, columns;
};

class HugeTerminal : public ::testing::TestWithParam<SizeCase> {};

// The screen holds at most 255 rows and columns; a larger report starts as any other, and so
// does a terminal of one cell.
TEST_P(HugeTerminal, StartsAndReportsTheMissingFile) {
  Started run = StartOn(GetParam().rows, GetParam().columns, false);
  EXPECT_EQ(run.status, 255);
  if (GetParam().columns < 80) return;  // a terminal that small shows only a part of each line
  EXPECT_NE(run.terminal.find("Loading program, please wait..."), std::string::npos);
  EXPECT_NE(run.terminal.find("File not found in module NESTMATE at address "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeTerminal,
                         ::testing::Values(SizeCase{60000, 60000}, SizeCase{65535, 80}, SizeCase{25, 65535},
                                           SizeCase{1, 1}, SizeCase{256, 256}));

}  // namespace
