// background_colour_test.cpp: the terminal's background answer read into a colour, the
// contrast of two colours, and which backgrounds are too light for the PC's colours.
#include "platform/terminal/background_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using platform::Rgb;

// An answer's text after `OSC 11 ;`, and the colour read from it (-1: refused).
struct ParseCase {
  const char* text;
  long long colour;
};
const ParseCase kParseCases[] = {
    // text                      colour
    {"rgb:ffff/ffff/ffff", 0xFFFFFF},
    {"rgb:0000/0000/0000", 0x000000},
    {"rgb:fdfd/f6f6/e3e3", 0xFDF6E3},  // a light theme's paper
    {"rgb:f/8/0", 0xFF8800},           // one digit: a sixteenth of full scale
    {"rgb:ff/80/00", 0xFF8000},
    {"rgb:800/fff/000", 0x80FF00},     // three digits: 0x800 of 0xfff is just over a half
    {"rgb:7FFF/8000/FFFF", 0x7F80FF},  // upper case, rounded to the nearest
    {"rgb:ffff/ffff", -1},
    {"rgb:ffff/ffff/ffff/ffff", -1},
    {"rgb:fffff/0/0", -1},
    {"rgb://0", -1},
    {"rgb:ff/gg/00", -1},
    {"rgba:ffff/ffff/ffff", -1},
    {"#ffffff", -1},
    {"", -1},
};

TEST(ParseColourAnswer, ReadsRgbWithOneToFourDigitsAChannel) {
  for (const ParseCase& c : kParseCases) {
    Rgb colour = 0x123456;
    bool read = platform::ParseColourAnswer(c.text, colour);
    EXPECT_EQ(read, c.colour >= 0) << c.text;
    EXPECT_EQ(colour, read ? static_cast<Rgb>(c.colour) : Rgb{0x123456}) << c.text;
  }
}

TEST(ContrastRatio, MatchesTheKnownFigures) {
  EXPECT_NEAR(platform::ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(platform::ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(platform::ContrastRatio(0x777777, 0x777777), 1.0, 1e-9);
  // The fault this is about: xterm's bright yellow on white.
  EXPECT_NEAR(platform::ContrastRatio(0xFFFF00, 0xFFFFFF), 1.07, 0.005);
  // Mid grey on white, the usual reference for 4.5:1.
  EXPECT_NEAR(platform::ContrastRatio(0x767676, 0xFFFFFF), 4.54, 0.01);
}

// The luminance of every grey is the definition's (the sRGB curve's power of 2.4 taken by
// the library here) to the last bits.
TEST(RelativeLuminance, IsTheDefinitionsForEveryChannelValue) {
  for (int v = 0; v <= 255; ++v) {
    double c = v / 255.0;
    double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    Rgb grey = static_cast<Rgb>(v * 0x010101);
    EXPECT_NEAR(platform::RelativeLuminance(grey), linear, 1e-15) << v;
  }
}

// Backgrounds as terminals answer them, and whether the PC's yellow is lost on them with
// 256 and with 8 colours (where it is xterm's darker yellow).
struct LightCase {
  const char* what;
  Rgb background;
  bool too_light_256;
  bool too_light_8;
};
const LightCase kLightCases[] = {
    // what                        background  256    8
    {"black", 0x000000, false, false},
    {"a dark theme's blue-black", 0x002B36, false, false},
    {"dark grey", 0x303030, false, false},
    {"a grey that only 8 colours lose", 0x5A5A5A, false, true},
    {"mid grey", 0x808080, true, true},
    {"a light theme's paper", 0xFDF6E3, true, true},
    {"white", 0xFFFFFF, true, true},
    {"pure blue is dark", 0x0000FF, false, false},
};

TEST(TooLightForPcColours, WhereTheYellowFallsBelowTheLeastContrast) {
  for (const LightCase& c : kLightCases) {
    EXPECT_EQ(platform::TooLightForPcColours(c.background, 256), c.too_light_256) << c.what;
    EXPECT_EQ(platform::TooLightForPcColours(c.background, 16), c.too_light_256) << c.what;
    EXPECT_EQ(platform::TooLightForPcColours(c.background, 8), c.too_light_8) << c.what;
  }
}

}  // namespace
