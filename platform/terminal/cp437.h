// cp437.h: code page 437 as drawn on a UTF-8 terminal, and typed characters mapped back.
#pragma once

#include <cstdint>

namespace platform {

// The UTF-8 bytes of the glyph drawn for one code (1 to 3 bytes).
struct Utf8Glyph {
  char bytes[4];
  uint8_t size;
};

// The code point drawn for `code`: every code as its glyph, 0 and 255 as a blank, 1-31 and
// 127 as their pictures.
char32_t Cp437ToUnicode(uint8_t code);
// The UTF-8 form of Cp437ToUnicode(code), precomputed.
const Utf8Glyph& Cp437Glyph(uint8_t code);
// The code whose glyph is `cp` (U+00A0 gives 255); -1 when code page 437 has none.
int Cp437FromUnicode(char32_t cp);
// Whether `code` is drawn as an empty cell (0, 32, 255), so that only its background shows.
inline bool IsBlankGlyph(uint8_t code) { return code == 32 || code == 0 || code == 255; }

}  // namespace platform
