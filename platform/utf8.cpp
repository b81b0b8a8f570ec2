// utf8.cpp: one UTF-8 character read back, its malformed forms refused.
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

int Utf8Length(std::string_view s, char32_t& cp) {
  auto b = static_cast<uint8_t>(s[0]);
  int len;
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<size_t>(i) >= s.size()) return -1;
    auto c = static_cast<uint8_t>(s[static_cast<size_t>(i)]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
    // Refuse overlong forms and surrogates as soon as the second byte shows them.
    if (i == 1 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) ||
                   (b == 0xF4 && c >= 0x90)))
      return 0;
  }
  if (cp < min) return 0;
  return len;
}

}  // namespace platform
