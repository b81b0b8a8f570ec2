// shown_name.cpp: the one escaping of names from outside for texts of ours.
#include "console/shown_name.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace {

// The first code point that is neither a C0 nor a C1 control nor DEL.
constexpr char32_t kFirstPrintableAboveAscii = 0xA0;

// Appends `bytes` to `shown` as \xHH each.
void AppendEscaped(std::string& shown, std::string_view bytes) {
  for (unsigned char c : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    shown += escaped;
  }
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  for (size_t at = 0; at < name.size();) {
    const auto b = static_cast<uint8_t>(name[at]);
    if (b >= 0x20 && b < 0x7F) {
      shown += static_cast<char>(b);
      ++at;
      continue;
    }
    char32_t cp = 0;
    const int length = b >= 0x80 ? platform::Utf8Length(name.substr(at), cp) : 0;
    const size_t taken = length > 0 ? static_cast<size_t>(length) : 1;
    if (length > 0 && cp >= kFirstPrintableAboveAscii) {
      shown += name.substr(at, taken);
    } else {
      AppendEscaped(shown, name.substr(at, taken));
    }
    at += taken;
  }
  return shown;
}
