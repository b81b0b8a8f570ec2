// cp437_test.cpp: the glyph of every code page 437 code, checked against the system's own
// CP437 converter, and typed characters mapped back.
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "system_cp437.h"

namespace {

using harness::SystemCp437Glyph;

// Holds the code page 437 table against an outside converter, then checks by hand the codes where
// a converter may differ, and last the way back from Unicode. The helper turns a table entry into
// a string by its stored size.
std::string Glyph(uint8_t code) {
  const platform::Utf8Glyph& g = platform::Cp437Glyph(code);
  return std::string(g.bytes, g.size);
}

TEST(Cp437, PrintableAndHighCodesMatchTheSystemConverter) {
  if (SystemCp437Glyph('A') != "A") GTEST_SKIP() << "no CP437 converter here";
  for (int code = 32; code < 255; ++code) {
    // The next test pins 127 as U+2302 and 255 as a space.
    if (code == 127) continue;
    EXPECT_EQ(Glyph(static_cast<uint8_t>(code)), SystemCp437Glyph(static_cast<uint8_t>(code))) << code;
  }
}

TEST(Cp437, ControlCodesDrawAsPicturesAndNoGlyphIsAControl) {
  const std::pair<int, char32_t> kPictures[] = {
      {0, U' '}, {1, U'\u263A'}, {7, U'\u2022'}, {8, U'\u25D8'}, {9, U'\u25CB'}, {10, U'\u25D9'},
      {13, U'\u266A'}, {27, U'\u2190'}, {31, U'\u25BC'}, {127, U'\u2302'}, {255, U' '},
  };
  for (auto [code, cp] : kPictures) EXPECT_EQ(platform::Cp437ToUnicode(static_cast<uint8_t>(code)), cp) << code;
  for (int code = 0; code < 256; ++code) {
    char32_t cp = platform::Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7f && !(cp >= 0x80 && cp < 0xa0)) << code;
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirCode) {
  for (int code = 1; code < 255; ++code) {
    // Codes 0 and 255 stay out of the loop: both draw as a space, which maps back to 32, so
    // neither would return to itself.
    EXPECT_EQ(platform::Cp437FromUnicode(platform::Cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(platform::Cp437FromUnicode(0xA0), 255);
  EXPECT_EQ(platform::Cp437FromUnicode(U' '), 32);
  EXPECT_EQ(platform::Cp437FromUnicode(0x20AC), -1);  // the euro sign is not in the code page
  EXPECT_EQ(platform::Cp437FromUnicode(0x1F600), -1);
}

}  // namespace
