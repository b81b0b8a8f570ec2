// waits.cpp: the console services' waits on the platform, each showing the screen first.
#include "console/waits.h"

#include "console/text_screen.h"

void ShowBeforeWait(bool flush_output) {
  PresentScreen();
  // The waits below pass false; Patiently passes true, once its port step has reported Busy.
  if (flush_output) platform::FlushOutput();
}

platform::InputEvents WaitForKeys(int timeout_ms, std::vector<platform::Key>& keys) {
  // Any nonzero timeout, a negative one included, presents the screen; 0 goes straight to the
  // input check.
  if (timeout_ms != 0) ShowBeforeWait(false);
  return platform::WaitForInput(timeout_ms, keys);
}

std::ptrdiff_t WaitForRedirectedInput(uint8_t* bytes, size_t count) {
  ShowBeforeWait(false);
  return platform::ReadInput(bytes, count);
}

void Pause(int ms) {
  ShowBeforeWait(false);
  platform::SleepMs(ms);
}

platform::FileStatus WaitForDataFile(std::string_view name, platform::FileHandle& handle, uint8_t* first,
                                     size_t size, size_t& got) {
  // This comes before the status is known, so an open that fails has presented the screen too.
  ShowBeforeWait(false);
  return platform::OpenDataFile(name, handle, first, size, got);
}
