// clock.cpp: the monotonic clock from the performance counter, and a sleep that lets
// standard output out first (the console's frames are out already: each Present writes).
#include "platform/windows/console.h"

namespace platform {

int64_t MonotonicMs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

void SleepMs(int ms) {
  FlushOutput();
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

}  // namespace platform
