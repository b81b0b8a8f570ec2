// background_colour.h: the terminal's own background colour: the question asked beside the
// keyboard protocol's at the take-over, its answer read, and whether the PC's colours stay
// legible on it (else the PC's own black screen is drawn).
#pragma once

#include <string_view>

#include "platform/terminal/terminal_input.h"

namespace platform {

// Asks for the terminal's background colour; a terminal that knows the question answers
// `OSC 11 ; rgb:R/G/B` before it answers the device attributes asked right after.
inline constexpr std::string_view kBackgroundQuery = "\x1b]11;?\x1b\\";

// Reads the colour of an answer's text after `OSC 11 ;`: `rgb:` and three channels of 1 to
// 4 hex digits each, separated by '/' (`rgb:ffff/ffff/ffff`, `rgb:0/8/f`). False for
// anything else.
bool ParseColourAnswer(std::string_view text, Rgb& colour);
// The relative luminance of `colour` (sRGB, 0 black .. 1 white).
double RelativeLuminance(Rgb colour);
// The contrast ratio of two colours, 1 (none) to 21 (black and white).
double ContrastRatio(Rgb a, Rgb b);
// The least contrast every text must keep against the background it is drawn on.
inline constexpr double kLeastContrast = 4.5;
// Whether the PC's yellow, as a terminal of `colors` colours shows it (bright index 11, or
// index 3 with only 8), falls below kLeastContrast on `background`: the terminal's own
// background is then too light for the PC's colours.
bool TooLightForPcColours(Rgb background, int colors);

// Whether the colour question is open.
struct BackgroundQuestion {
  bool asked = false;
};
// The question where there are colours to choose from (8 or more), to go out before the
// keyboard protocol's, whose device attributes then end both; nothing otherwise.
std::string_view AskBackgroundColour(BackgroundQuestion& q, int colors);
// Takes one of the terminal's answers while the question is open: true when the colour has
// come and is too light for the PC's colours, so that the PC's black screen is to be drawn.
// The device attributes before it close the question, and the terminal's colours stay.
bool TakeBackgroundAnswer(BackgroundQuestion& q, const Input& answer, int colors);

}  // namespace platform
