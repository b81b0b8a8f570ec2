// background_colour.cpp: the colour question, its answer parsed, relative luminance and
// contrast as WCAG defines them, and the light-background test against xterm's yellows.
#include "platform/terminal/background_colour.h"

#include <utility>

namespace platform {
namespace {

// The yellows a terminal shows for the PC's colour 14, in xterm's palette: bright yellow
// (index 11) with 16 colours or more, yellow (index 3, drawn bold) with 8.
constexpr Rgb kBrightYellow = 0xFFFF00;
constexpr Rgb kYellow = 0xCDCD00;

// The value of one hex digit; -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one channel of 1 to 4 hex digits from the front of `text` as 0..255 (the digits
// are a fraction of their largest value: `f`, `ff` and `ffff` are all full); -1 when there
// is none.
int Channel(std::string_view& text) {
  int value = 0, digits = 0;
  while (!text.empty() && HexDigit(text.front()) >= 0) {
    if (++digits > 4) return -1;
    value = value * 16 + HexDigit(text.front());
    text.remove_prefix(1);
  }
  if (digits == 0) return -1;
  const int largest = (1 << (4 * digits)) - 1;
  return (value * 255 + largest / 2) / largest;
}

// x to the power 2.4 for x in (0, 1]: x squared times the fifth root of x squared, the root
// by Newton's steps until they no longer change it. Written out so that the tool needs no
// maths library, whose loading alone costs a quarter of a megabyte and a twentieth of a
// millisecond at every start.
double PowerTwoPointFour(double x) {
  const double square = x * x;
  double root = 1;  // above the root, where Newton's steps come down to it without overshoot
  for (int step = 0; step < 64; ++step) {
    double fourth = root * root * root * root;
    double next = (4 * root + square / fourth) / 5;
    if (next >= root) break;
    root = next;
  }
  return square * root;
}

// One sRGB channel (0..255) made linear.
double Linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : PowerTwoPointFour((c + 0.055) / 1.055);
}

}  // namespace

bool ParseColourAnswer(std::string_view text, Rgb& colour) {
  if (text.substr(0, 4) != "rgb:") return false;
  text.remove_prefix(4);
  Rgb rgb = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (text.empty() || text.front() != '/') return false;
      text.remove_prefix(1);
    }
    int value = Channel(text);
    if (value < 0) return false;
    rgb = (rgb << 8) | static_cast<Rgb>(value);
  }
  if (!text.empty()) return false;
  colour = rgb;
  return true;
}

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(static_cast<int>((colour >> 16) & 255)) +
         0.7152 * Linear(static_cast<int>((colour >> 8) & 255)) +
         0.0722 * Linear(static_cast<int>(colour & 255));
}

double ContrastRatio(Rgb a, Rgb b) {
  double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

bool TooLightForPcColours(Rgb background, int colors) {
  return ContrastRatio(colors >= 16 ? kBrightYellow : kYellow, background) < kLeastContrast;
}

std::string_view AskBackgroundColour(BackgroundQuestion& q, int colors) {
  q.asked = colors >= 8;
  return q.asked ? kBackgroundQuery : std::string_view();
}

bool TakeBackgroundAnswer(BackgroundQuestion& q, const Input& answer, int colors) {
  // The protocol's own answer comes before the device attributes: the colour may still come.
  if (!q.asked || answer.kind == InputKind::kProtocolAnswer) return false;
  q.asked = false;
  return answer.kind == InputKind::kBackgroundAnswer && TooLightForPcColours(answer.colour, colors);
}

}  // namespace platform
