// clock_cases.cpp: the clock, the same cases on every machine, as properties rather than speeds:
// the monotonic clock never goes back and moves on; a sleep lasts at least its time, by that
// clock and by the C++ library's steady clock; and standard output goes out before it.
#include <chrono>
#include <string>

#include "helpers.h"

namespace contract {
namespace {

TEST(Clock, NeverGoesBackAndMovesOn) {
  int64_t last = platform::MonotonicMs();
  const int64_t first = last;
  for (int read = 0; read < 100000; ++read) {
    const int64_t now = platform::MonotonicMs();
    ASSERT_GE(now, last) << "read " << read;
    last = now;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessBoundMs);
  while (platform::MonotonicMs() == first && std::chrono::steady_clock::now() < deadline) harness::PauseBriefly();
  EXPECT_GT(platform::MonotonicMs(), first);
}

class Sleeping : public ::testing::TestWithParam<int> {};

TEST_P(Sleeping, LastsAtLeastItsTime) {
  const int ms = GetParam();
  const int64_t start = platform::MonotonicMs();
  const auto steady_start = std::chrono::steady_clock::now();
  platform::SleepMs(ms);
  EXPECT_GE(platform::MonotonicMs() - start, ms);
  EXPECT_GE(std::chrono::steady_clock::now() - steady_start, std::chrono::milliseconds(ms));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Sleeping, ::testing::Values(0, 1, 16, 50),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// A run writes, sleeps and ends at once (an end that flushes nothing): what it wrote before
// the sleep is out.
TEST(Sleeping, LetsStandardOutputOutFirst) {
  CONTRACT_NEEDS(Need::Processes);
  harness::TempFolder folder("contract");
  harness::ChildSpec launch = HelperSpec("sleep-then-end", {"written before the sleep"});
  launch.output = harness::ChildOutput::ToFile;
  launch.output_file = harness::Utf8Name(folder / "out");
  harness::Child run(launch);
  const harness::ChildEnd end = run.Wait(kProcessBoundMs);
  EXPECT_TRUE(end.exited && end.code == 3) << "code " << end.code << ", signal " << end.signal;
  EXPECT_EQ(harness::ReadFile(folder / "out"), "written before the sleep");
}

}  // namespace
}  // namespace contract
