// printer_port.cpp: the printer timeout read from its variable's text.
#include "platform/printer_port.h"

#include <algorithm>

namespace platform {
namespace {

constexpr int64_t kLongestTimeoutSeconds = 1000000;  // a larger number counts as this

}  // namespace

int64_t PrinterTimeoutMs(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultPrinterTimeoutMs;
  int64_t seconds = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return kDefaultPrinterTimeoutMs;
    seconds = std::min(seconds * 10 + (*at - '0'), kLongestTimeoutSeconds);
  }
  return seconds * 1000;
}

}  // namespace platform
