// input_test.cpp: redirected standard input on POSIX as the line entry meets it: a pipe that
// its writer made non-blocking, still empty when the entry starts, is waited for rather than
// taken for the end of the input (POSIX alone has such a pipe, and a thread's state to see the
// wait by).
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "console/keyboard.h"
#include "console/line_entry.h"
#include "screen_fixture.h"

namespace {

constexpr std::string_view kNumberPrompt = "to breed, and press Enter. 252 to quit. ";

// Whether thread `tid` of this process sleeps in a wait, waited for at most `timeout_ms`.
bool WaitUntilSleeping(pid_t tid, int timeout_ms) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  for (int waited = 0; waited < timeout_ms; ++waited) {
    std::string stat;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      char buffer[512];
      stat.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
      std::fclose(file);
    }
    size_t state = stat.rfind(')');
    if (state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'S') return true;
    poll(nullptr, 0, 1);
  }
  return false;
}

// A pipe that its writer made non-blocking, still empty when the entry starts: the entry
// waits for the bytes instead of taking the empty pipe for the end of the input.
// Standard input redirected from a pipe, the display still the console's.
class RedirectedInputTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    DiscardTypeAhead();
    StartConsole({false, true, true, 80, 25});
  }
  void TearDown() override {
    if (saved_ >= 0) {
      dup2(saved_, 0);
      close(saved_);
    }
    DiscardTypeAhead();
    ScreenTest::TearDown();
  }
  // The number question on row 5; the value it stored.
  static int32_t AskNumber() {
    At(5, 1);
    int32_t value = -12345;
    const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Whole32, &value, nullptr}};
    PromptAndRead(kNumberPrompt, false, target);
    return value;
  }
  int saved_ = -1;
};

TEST_F(RedirectedInputTest, AnEmptyNonBlockingPipeIsWaitedFor) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  saved_ = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
  bool slept = false;
  std::thread writer([&] {
    slept = WaitUntilSleeping(reader, 5000);
    EXPECT_EQ(write(fds[1], "7\r", 2), 2);
  });
  int32_t value = 0;
  int ended = EndCodeOf([&] { value = AskNumber(); });
  writer.join();
  close(fds[1]);
  EXPECT_TRUE(slept);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(value, 7);
}

}  // namespace
