// waits.h: every wait of the console services on the platform, in one place, each with the
// screen shown first, so that the user sees all the tool wrote while it waits: for keys, for
// redirected standard input, the pause before the key wait, a printer step that has to wait,
// and the data file's open (a pipe waits for its writer). A look that waits for nothing shows
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// platform::WaitForInput, the screen shown first unless `timeout_ms` is 0 (a look).
platform::InputEvents WaitForKeys(int timeout_ms, std::vector<platform::Key>& keys);
// platform::ReadInput, the screen shown first.
std::ptrdiff_t WaitForRedirectedInput(uint8_t* bytes, size_t count);
// platform::SleepMs, the screen shown first.
void Pause(int ms);
// platform::OpenDataFile, the screen shown first.
platform::FileStatus WaitForDataFile(std::string_view name, platform::FileHandle& handle, uint8_t* first,
                                     size_t size, size_t& got);
// Runs a printer port step that may have to wait: first without waiting; only when the port
// would have to is the screen (and redirected standard output) brought up to date and the
// step run again, waiting at most the printer timeout.
template <typename PortStep>
platform::PrinterStatus Patiently(PortStep step);

// Shows the screen and standard output before a wait: the one place that does.
void ShowBeforeWait(bool flush_output);

template <typename PortStep>
platform::PrinterStatus Patiently(PortStep step) {
  platform::PrinterStatus status = step(platform::PrinterWait::No);
  if (status != platform::PrinterStatus::Busy) return status;
  ShowBeforeWait(true);
  return step(platform::PrinterWait::UpToTimeout);
}
