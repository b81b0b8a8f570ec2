// console_device.cpp: placeholder console without any display, until the terminal layer lands.
#include "platform/console_device.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

#include <string>

namespace platform {
namespace {
ConsoleFacts facts;
std::string output_buffer;
}  // namespace

void TakeOverConsole() {
  facts.input_is_console = isatty(0);
  facts.output_is_console = isatty(1);
  facts.has_display = false;
}
const ConsoleFacts& Console() { return facts; }
void GiveBackConsole() { FlushOutput(); }
void Present(ScreenImage& image) { image.scrolled = 0; }
void RingBell() {}

void WriteOutput(const uint8_t* bytes, size_t count) {
  output_buffer.append(reinterpret_cast<const char*>(bytes), count);
  if (output_buffer.size() >= 4096) FlushOutput();
}
void FlushOutput() {
  size_t done = 0;
  while (done < output_buffer.size()) {
    ssize_t n = write(1, output_buffer.data() + done, output_buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  output_buffer.clear();
}
ssize_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  for (;;) {
    ssize_t n = read(0, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : n;
  }
}
InputEvents WaitForInput(int timeout_ms, std::vector<Key>&) {
  FlushOutput();
  if (timeout_ms > 0) SleepMs(timeout_ms);
  return {};
}
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}
void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
void ExitProcess(int status) {
  GiveBackConsole();
  _exit(status);
}

}  // namespace platform
