// keys.h: the PC's key vocabulary, at the bottom of the platform: a key as a character code
// and, for keys that give no character, the PC keyboard's scan code; the scan codes named;
// the keys without a character by name and modifier; Alt with a character; a character typed.
#pragma once

#include <cstdint>

namespace platform {

struct Key {
  uint8_t code = 0;  // character code 1..255 (code page 437); 0 for a key without one
  uint8_t scan = 0;  // scan code when code is 0; 0 with code 0 is the empty key code (Ctrl+Break)
  bool operator==(const Key&) const = default;
};

// Scan codes of keys without a character, by the key they stand for.
namespace scan {
inline constexpr uint8_t kAltEsc = 1;
inline constexpr uint8_t kCtrlAt = 3;  // Ctrl+@ (Ctrl+2): the character code 0 as a key
inline constexpr uint8_t kAltBackspace = 14;
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kAltEnter = 28;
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
inline constexpr uint8_t kCtrlTab = 148;
inline constexpr uint8_t kAltTab = 165;
inline constexpr uint8_t kAltKeypadEnter = 166;
// The scan code given to keys a PC keyboard has no code for (unknown escape sequences,
// characters outside code page 437); line entry beeps at them.
inline constexpr uint8_t kUnknown = 255;
// Alt+letter keys give the letter key's scan code (Alt+Q 16 .. Alt+M 50), Alt+digit 120..131.
}  // namespace scan

inline constexpr Key kBreakKey{0, 0};         // what Ctrl+Break leaves in the type-ahead
inline constexpr Key kCtrlEnter{10, 0};       // Ctrl+Enter gives code 10, like Ctrl+J
inline constexpr Key kCtrlBackspace{127, 0};  // Ctrl+Backspace gives code 127
inline constexpr Key kUnknownKey{0, scan::kUnknown};

// The keys without a character that the PC's tables give by modifier.
enum class NamedKey {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBackTab, kCount
};
// The modifier that picks a column of the PC's tables.
enum class Modifier { kPlain, kShift, kCtrl, kAlt };
// The PC key for `key` with `modifier`; kUnknownKey where the PC has none.
Key NamedPcKey(NamedKey key, Modifier modifier);
// The named key `offset` places after `first` (F1 + 4 is F5).
inline NamedKey NamedKeyAfter(NamedKey first, int offset) {
  return static_cast<NamedKey>(static_cast<int>(first) + offset);
}
// The PC key for Alt with the ASCII character `ch`.
Key AltKey(uint8_t ch);
// The PC key that types the character `ch` (from UTF-8 or the keyboard protocol's text): its
// code page 437 code; the unknown key where the code page has none, and for the pictures of
// the control codes (the smiley, the heart, the section sign, the arrows...), whose codes
// are control keys (the heart is Ctrl+C, the section sign Ctrl+U): a character typed or
// pasted must not break the run or erase the line.
Key CharacterKey(char32_t ch);

}  // namespace platform
