// cp437.cpp: the code page 437 glyph table and its reverse for typed UTF-8.
#include "platform/terminal/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// Code points for 0..31 (pictures, 0 blank), then 127, then 128..255.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
};
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8 (FF blank)
};

// The code point drawn for `code`.
constexpr char32_t CodePoint(int code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 128) return static_cast<char32_t>(code);
  return kHigh[code - 128];
}

// UTF-8 of a code point below U+10000 (all the code page needs).
constexpr Utf8Glyph Encode(char32_t cp) {
  Utf8Glyph g{{0, 0, 0, 0}, 0};
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.size = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 3;
  }
  return g;
}

// The UTF-8 glyphs of all 256 codes, made at compile time.
constexpr std::array<Utf8Glyph, 256> MakeGlyphs() {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) glyphs[static_cast<size_t>(code)] = Encode(CodePoint(code));
  return glyphs;
}
constexpr std::array<Utf8Glyph, 256> kGlyphs = MakeGlyphs();

// (code point, code) sorted by code point, for typed characters; the blanks 0 and 255
// are left out, and U+00A0 stands for 255. Made at compile time, as every start would
// otherwise sort it again.
constexpr std::array<std::pair<char32_t, uint8_t>, 255> MakeReverse() {
  std::array<std::pair<char32_t, uint8_t>, 255> table{};
  size_t n = 0;
  for (int code = 1; code < 255; ++code) table[n++] = {CodePoint(code), static_cast<uint8_t>(code)};
  table[n++] = {0x00A0, 255};
  std::sort(table.begin(), table.end());
  return table;
}
constexpr std::array<std::pair<char32_t, uint8_t>, 255> kReverse = MakeReverse();

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) { return CodePoint(code); }

const Utf8Glyph& Cp437Glyph(uint8_t code) { return kGlyphs[code]; }

int Cp437FromUnicode(char32_t cp) {
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), std::pair<char32_t, uint8_t>{cp, 0});
  if (it == kReverse.end() || it->first != cp) return -1;
  return it->second;
}

}  // namespace platform
