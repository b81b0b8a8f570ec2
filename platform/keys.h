// keys.h: a PC key as the console services see it: a character code and, for keys
// that give no character, the PC keyboard's scan code.
#pragma once

#include <cstdint>

namespace platform {

struct Key {
  uint8_t code = 0;  // character code 1..255 (code page 437); 0 for a key without one
  uint8_t scan = 0;  // scan code when code is 0; 0 with code 0 is the empty key code (Ctrl+Break)
  bool operator==(const Key&) const = default;
};

// Scan codes of the keys without a character that line entry tells apart.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPageDown = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kCtrlPageUp = 132;
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
// Alt+letter keys give the letter key's scan code (Alt+Q 16 .. Alt+M 50), Alt+digit 120..131.
}  // namespace scan

inline constexpr Key kBreakKey{0, 0};         // what Ctrl+Break leaves in the type-ahead
inline constexpr Key kCtrlEnter{10, 0};       // Ctrl+Enter gives code 10, like Ctrl+J
inline constexpr Key kCtrlBackspace{127, 0};  // Ctrl+Backspace gives code 127

}  // namespace platform
