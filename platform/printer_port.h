// printer_port.h: what every platform's printer port shares: the printer timeout, the longest
// any wait on the printer may take (NESTMATE_PRINTER_TIMEOUT seconds, else 30). The port
// itself is the seam's (platform.h).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int64_t kDefaultPrinterTimeoutMs = 30000;

// The printer timeout in milliseconds for a value of NESTMATE_PRINTER_TIMEOUT: a whole number
// of seconds (0 included), else (unset, empty, anything else) 30 seconds. Pure; for tests too.
int64_t PrinterTimeoutMs(const char* text);

}  // namespace platform
