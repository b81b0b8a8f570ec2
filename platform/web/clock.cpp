// clock.cpp: the monotonic clock of the web machine (the page's or node's high-resolution
// time), and a sleep that hands the page its time back meanwhile.
#include <emscripten.h>

#include "platform/platform.h"
#include "platform/web/host.h"

namespace platform {

int64_t MonotonicMs() { return static_cast<int64_t>(emscripten_get_now()); }

void SleepMs(int ms) {
  FlushOutput();
  web::HostSleep(ms);
}

}  // namespace platform
