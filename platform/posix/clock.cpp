// clock.cpp: the monotonic clock, and a sleep that lets the screen out first.
#include <cerrno>
#include <ctime>

#include "platform/posix/console.h"

namespace platform {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  FlushOutput();
  FlushDisplay();
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
