// clock.cpp: the monotonic clock of the web machine (the page's or node's high-resolution
// time), and a sleep that hands the page its time back meanwhile.
#include <emscripten.h>

#include <cmath>

#include "platform/platform.h"
#include "platform/web/host.h"

namespace platform {

int64_t MonotonicMs() { return static_cast<int64_t>(emscripten_get_now()); }

void SleepMs(int ms) {
  FlushOutput();
  // A timer may fire a little early by this clock (node's timers count from the time its loop
  // last took), so the sleep goes on until the clock says its time has passed.
  const double end = emscripten_get_now() + ms;
  for (double left = ms; left > 0; left = end - emscripten_get_now()) web::HostSleep(static_cast<int>(std::ceil(left)));
}

}  // namespace platform
